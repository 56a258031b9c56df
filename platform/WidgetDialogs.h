#pragma once
// The dialog service's presenter on Qt Widgets: QMessageBox for messages and questions,
// QFileDialog for files. TApplication installs it; a program or test with a plain QApplication
// calls InstallWidgetPresenter() itself.

namespace Dialogs {

// Installs the process's Widgets presenter (once; later calls keep it).
void InstallWidgetPresenter();

} // namespace Dialogs
