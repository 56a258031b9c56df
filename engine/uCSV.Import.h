#pragma once
// Imports CSV text (a header line with the column names, then data lines) into an in-memory
// table of text columns. Used to read the version header of the page script.
//
// Splitting: pieces end at the separator; a double or single quote opens a stretch that runs to
// the next quote of the same kind, separators inside it do not split and the quotes stay in the
// piece; empty pieces are not produced, so a separator at the start or end of a line gives no
// piece for that position. Header names lose their leading spaces; data values are trimmed of
// blanks and control characters at both ends. Two adjacent separators in a data line keep an
// empty value between them. Extra values beyond the header's columns are ignored; missing ones
// stay empty.
//
// Any failure answers false and leaves the importer empty: no line, a header without names or
// with a repeated name, a data line without a value (a blank line, a lone separator), a quote
// that is not closed, a value wider than its column (100 characters), a separator that is a
// quote or a line break.

#include "platform/TMemTable.h"

#include <QChar>
#include <QString>
#include <QStringList>

class TCSVImport
{
public:
    static constexpr int ColumnWidth = 100;

    TCSVImport();

    // The imported rows. The object stays the same across imports (it is emptied, not replaced),
    // so a reference taken once remains valid for the importer's life.
    TMemTable &Registros() { return FRegistros; }
    const TMemTable &Registros() const { return FRegistros; }

    QChar Separador() const { return FSeparador; }
    void SetSeparador(QChar Value) { FSeparador = Value; }

    // Imports from a text split at line breaks (CR LF, LF or CR; a final line break ends the last
    // line and adds no empty one).
    bool ImportarCSV_viaTexto(const QString &PConteudo);
    // Imports the lines of a UTF-8 file; false when it does not exist or cannot be read.
    bool ImportarCSV_viaArquivo(const QString &PArquivo);

    // The lines of the last import (empty after a failure).
    const QStringList &Linhas() const { return FLinhas; }

private:
    void Reset();
    bool Importar();
    bool ImportarLinha(const QString &PLinha);

    QChar FSeparador;
    QStringList FLinhas;
    TMemTable FRegistros;
};
