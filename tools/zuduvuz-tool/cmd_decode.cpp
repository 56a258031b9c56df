// zuduvuz-tool decode [FILE]: shows what the page sent. Reads console lines (a console log file or
// standard input), skips every line that is not a JSON object, and prints one JSON object per line:
// {"kind": "<reply kind>", "record": <the typed record as JSON, or null>}.

#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.Constant.h"
#include "protocol/uZUduvuz.ReplyKinds.h"
#include "tools/zuduvuz-tool/commands.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// The record the page host builds for a reply of this kind, from the same text it uses: both read
// it through the reply-kind table. The QR replies are read by the QR window and the invitation link
// is passed on as plain text, so they show no record, like every kind that carries none.
std::unique_ptr<TJsonRecord> RecordFor(const TResponseConsoleMessage &PEnvelope)
{
    return ReadReplyRecord(PEnvelope.TypeHeader(), PEnvelope.Result());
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
