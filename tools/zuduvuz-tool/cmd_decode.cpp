// zuduvuz-tool decode [FILE]: shows what the page sent. Reads console lines (a console log file or
// standard input), skips every line that is not a JSON object, and prints one JSON object per line:
// {"kind": "<reply kind>", "record": <the typed record as JSON, or null>}.

#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.Constant.h"
#include "tools/zuduvuz-tool/commands.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// The result text without its first 10 and its last character: {"result":X} becomes X.
QString Unwrapped(const QString &PResult)
{
    return PResult.size() > 11 ? PResult.mid(10, PResult.size() - 11) : QString();
}

// The record the page host builds for a reply of this kind, from the same text it uses.
std::unique_ptr<TJsonRecord> RecordFor(const TResponseConsoleMessage &PEnvelope)
{
    const QString &result = PEnvelope.Result();
    switch (PEnvelope.TypeHeader()) {
    case Th_GetAllContacts:
        return std::make_unique<TRetornoAllContacts>(result);
    case Th_GetAllChats:
    case Th_GetUnreadMessages:
    case Th_getUnreadMessagesFromMe:
        return std::make_unique<TChatList>(result);
    case Th_GetAllGroupContacts:
        return std::make_unique<TClassAllGroupContacts>(result);
    case Th_GetBatteryLevel:
        return std::make_unique<TResponseBattery>(result);
    case Th_GetMyNumber:
        return std::make_unique<TResponseMyNumber>(result);
    case Th_OnChangeConnect:
        return std::make_unique<TOnChangeConnect>(result);
    case Th_getIsDelivered:
        return std::make_unique<TResponseIsDelivered>(result);
    case Th_GetCheckIsValidNumber:
        return std::make_unique<TResponseCheckIsValidNumber>(result);
    case Th_GetCheckIsConnected:
        return std::make_unique<TResponseCheckIsConnected>(result);
    case Th_GetProfilePicThumb:
        return std::make_unique<TResponseGetProfilePicThumb>(result);
    case Th_getAllGroups:
        return std::make_unique<TRetornoAllGroups>(result);
    case Th_getAllGroupAdmins:
        return std::make_unique<TRetornoAllGroupAdmins>(result);
    case Th_GetStatusMessage:
        return std::make_unique<TResponseStatusMessage>(Unwrapped(result));
    case Th_GetMe:
        return std::make_unique<TGetMeClass>(Unwrapped(result));
    case Th_NewCheckIsValidNumber:
        return std::make_unique<TReturnCheckNumber>(Unwrapped(result));
    case Th_GetIncomingCall:
        return std::make_unique<TReturnIncomingCall>(result);
    default:
        // The QR replies are read by the QR window; the invite link is passed on as plain text;
        // every other kind carries no record.
        return nullptr;
    }
}

void DecodeLines(QIODevice &PInput, QFile &POutput)
{
    while (!PInput.atEnd()) {
        const QString line = QString::fromUtf8(PInput.readLine()).trimmed();
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        TResponseConsoleMessage envelope(line);
        if (envelope.JsonString().isEmpty())
            continue;
        const std::unique_ptr<TJsonRecord> record = RecordFor(envelope);
        const QString out = QStringLiteral("{\"kind\": \"") + TypeHeaderName(envelope.TypeHeader()) +
                            QStringLiteral("\", \"record\": ") +
                            (record ? record->ToJsonString() : QStringLiteral("null")) +
                            QStringLiteral("}\n");
        POutput.write(out.toUtf8());
        POutput.flush();
    }
}

} // namespace

int cmd_decode(TToolContext &Ctx)
{
    const QStringList &args = Ctx.Args;
    QTextStream &err = Ctx.Err;
    if (args.size() > 1 ||
        (args.size() == 1 && args.first().startsWith(QLatin1Char('-')) && args.first() != "-")) {
        err << "zuduvuz-tool decode: expected at most one FILE (or - for standard input)\n";
        return ExitUsage;
    }
    // No window to keep responsive here, so the pause after each decode only costs time.
    SetDecodePauseEnabled(false);

    Ctx.Out.flush();
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly)) {
        err << "cannot write to standard output\n";
        return 1;
    }
    QFile input;
    if (args.isEmpty() || args.first() == QLatin1String("-")) {
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            err << "cannot read standard input\n";
            return 1;
        }
    } else {
        input.setFileName(args.first());
        if (!input.open(QIODevice::ReadOnly)) {
            err << "cannot open " << args.first() << ": " << input.errorString() << "\n";
            return 1;
        }
    }
    DecodeLines(input, output);
    return 0;
}
