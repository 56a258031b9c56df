#pragma once
// The engine's settings. Most values are stored only; the setters apply the assignment rules
// (ranges, the attachment folder with its INI keys, the zoom normalisation and its notification).

#include "protocol/uZUduvuz.Constant.h"

#include <QString>

#include <functional>

class QObject;
class TJsonRecord;

class ZUduvuzConfig
{
public:
    // The receiver through which a zoom change reaches the engine (the engine's notification
    // receiver). The record argument is always null here.
    using TNotify =
        std::function<void(TTypeHeader PTypeHeader, const QString &PValue, const TJsonRecord *PReturnClass)>;

    // Applies the settings' own defaults, which includes creating the attachment folder next to the
    // program and writing both attachment keys of the runtime INI file.
    explicit ZUduvuzConfig(QObject *AOwner = nullptr);

    ZUduvuzConfig(const ZUduvuzConfig &) = delete;
    ZUduvuzConfig &operator=(const ZUduvuzConfig &) = delete;

    QObject *Owner() const { return FOwner; }
    TNotify OnNotificationCenter;

    bool ControlSend() const { return FControlSend; }
    void SetControlSend(bool Value) { FControlSend = Value; }

    qint16 ControlSendTimeSec() const { return FControlSendTimeSec; }
    void SetControlSendTimeSec(qint16 Value);

    bool AutoStart() const { return FAutoStart; }
    void SetAutoStart(bool Value) { FAutoStart = Value; }

    qint32 AutoDelay() const { return FAutoDelay; }
    void SetAutoDelay(qint32 Value) { FAutoDelay = Value; }

    bool AutoDelete() const { return FAutoDelete; }
    void SetAutoDelete(bool Value) { FAutoDelete = Value; }

    bool ReceiveAttachmentAuto() const { return FReceiveAttachmentAuto; }
    void SetReceiveAttachmentAuto(bool Value);

    QString ReceiveAttachmentPath() const { return FReceiveAttachmentPath; }
    // Creates PValue/ZUduvuzAnexos (raises when it cannot) and stores that folder.
    void SetReceiveAttachmentPath(const QString &PValue);

    qint16 Zoom() const { return FZoom; }
    void SetZoom(qint16 Value);

    qint16 LowBatteryIs() const { return FLowBatteryIs; }
    // Raises Text_Config_LowBatteryRange outside 5..90 and keeps the old value.
    void SetLowBatteryIs(qint16 Value);

    qint32 SecondsMonitor() const { return FSecondsMonitor; }
    void SetSecondsMonitor(qint32 Value);

    bool SyncContacts() const { return FSyncContacts; }
    void SetSyncContacts(bool Value) { FSyncContacts = Value; }

    bool ShowRandom() const { return FShowRandom; }
    void SetShowRandom(bool Value) { FShowRandom = Value; }

    // The folder the attachment folder is created in by default: the program's folder.
    static QString ProgramFolder();

private:
    QObject *FOwner = nullptr;
    bool FControlSend = true;
    qint16 FControlSendTimeSec = 8;
    bool FAutoStart = false;
    qint32 FAutoDelay = 2500;
    bool FAutoDelete = false;
    bool FReceiveAttachmentAuto = false; // the constructor switches it on, with its effects
    QString FReceiveAttachmentPath;
    qint16 FZoom = -1;
    qint16 FLowBatteryIs = 30;
    qint32 FSecondsMonitor = 3;
    bool FSyncContacts = true;
    bool FShowRandom = true;
};
