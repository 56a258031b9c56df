/*
 * Applies the assignment rules of the engine's settings: some values are clamped, others are
 * refused with an exception. The attachment setters also create a folder and record their keys in
 * the runtime INI file through the global browser configuration, while a zoom change is announced
 * to the notification receiver.
 */
#include "engine/uZUduvuz.Config.h"

#include "engine/uZUduvuz.ConfigCEF.h"
#include "platform/Exceptions.h"

#include <QDir>

namespace {

const QString SectionPaths = QStringLiteral("Path Defines");
const QString KeyAttachmentPath = QStringLiteral("Auto Receiver attached Path");
const QString KeyAttachmentAuto = QStringLiteral("Auto Receiver attached");
const QString AttachmentFolderName = QStringLiteral("ZUduvuzAnexos");

// Does nothing until the global configuration has opened its INI file.
void WriteRuntimeIni(const QString &PKey, const QString &PValue)
{
    if (GlobalCEFApp && GlobalCEFApp->IniFIle())
        GlobalCEFApp->UpdateIniFile(SectionPaths, PKey, PValue);
}

QString WithSeparator(const QString &PPath)
{
    if (PPath.endsWith(QLatin1Char('/')) || PPath.endsWith(QLatin1Char('\\')))
        return PPath;
    return PPath + QLatin1Char('/');
}

} // namespace

ZUduvuzConfig::ZUduvuzConfig(QObject *AOwner) : FOwner(AOwner)
{
    // The flag starts false, so this call passes the setter's equality check and creates the
    // folder.
    SetReceiveAttachmentAuto(true);
}

QString ZUduvuzConfig::ProgramFolder()
{
    return GlobalCEFApp ? GlobalCEFApp->AppFolder() : ExecutableFolder();
}

void ZUduvuzConfig::SetControlSendTimeSec(qint16 Value)
{
    FControlSendTimeSec = Value < 3 ? 3 : Value;
}

void ZUduvuzConfig::SetSecondsMonitor(qint32 Value)
{
    FSecondsMonitor = Value <= 0 ? 3 : Value;
}

void ZUduvuzConfig::SetLowBatteryIs(qint16 Value)
{
    if (Value < 5 || Value > 90)
        throw Exception(MessageText(Text_Config_LowBatteryRange));
    FLowBatteryIs = Value;
}

void ZUduvuzConfig::SetZoom(qint16 Value)
{
    if (Value == FZoom)
        return;
    // Zoom is kept as zero or a negative step down to -5: 3 becomes -3 and -8 becomes -5.
    qint16 zoom = Value > 0 ? qint16(-Value) : Value;
    if (zoom < -5)
        zoom = -5;
    FZoom = zoom;
    if (OnNotificationCenter)
        OnNotificationCenter(Th_AlterConfig, QString(), nullptr);
}

void ZUduvuzConfig::SetReceiveAttachmentPath(const QString &PValue)
{
    // Compares with the finished folder, so assigning the getter's result back does not nest a
    // second attachment folder.
    if (PValue == FReceiveAttachmentPath)
        return;
    // An empty parent would put the folder at the root of the drive; the program's folder is meant.
    const QString parent = PValue.trimmed().isEmpty() ? ProgramFolder() : PValue;
    const QString folder = WithSeparator(parent) + AttachmentFolderName;
    if (!QDir().mkpath(folder))
        throw Exception(MessageText(Text_Config_CreateFolderError) + QDir::toNativeSeparators(folder));
    FReceiveAttachmentPath = QDir::toNativeSeparators(WithSeparator(folder));
    // The INI key receives the parent as passed, not the folder created under it.
    WriteRuntimeIni(KeyAttachmentPath, PValue);
}

void ZUduvuzConfig::SetReceiveAttachmentAuto(bool Value)
{
    if (Value == FReceiveAttachmentAuto)
        return;
    // Runs before the flag changes: if the folder cannot be created, the exception leaves the
    // setting off.
    if (Value && FReceiveAttachmentPath.trimmed().isEmpty())
        SetReceiveAttachmentPath(ProgramFolder());
    FReceiveAttachmentAuto = Value;
    WriteRuntimeIni(KeyAttachmentAuto, Value ? QStringLiteral("-1") : QStringLiteral("0"));
}
