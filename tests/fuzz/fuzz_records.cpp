// libFuzzer target: arbitrary bytes into the envelope decoder and into every record kind. The first
// byte picks what is decoded; the rest is the text. Run it with tests/fuzz/run-records-fuzzer.

#include "platform/Exceptions.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.ConsoleLog.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

template <class T> void Decode(const QString &text)
{
    T record(text);
    (void)record.ToJsonString();
}

void Run(uint8_t which, const QString &text)
{
    switch (which % 25) {
    case 0: {
        // The intake: the envelope, then the record its kind asks for from the inner text.
        TResponseConsoleMessage envelope(text);
        const QString inner = envelope.Result();
        switch (envelope.TypeHeader()) {
        case Th_GetAllChats:
            Decode<TChatList>(inner);
            break;
        case Th_GetAllContacts:
            Decode<TRetornoAllContacts>(inner);
            break;
        case Th_GetMe:
            Decode<TGetMeClass>(inner.mid(10, inner.size() - 11));
            break;
        default:
            Decode<TResponseBattery>(inner);
        }
        break;
    }
    case 1:
        Decode<TChatList>(text);
        break;
    case 2:
        Decode<TRetornoAllContacts>(text);
        break;
    case 3:
        Decode<TChatClass>(text);
        break;
    case 4:
        Decode<TMessagesClass>(text);
        break;
    case 5:
        Decode<TContactClass>(text);
        break;
    case 6:
        Decode<TSenderClass>(text);
        break;
    case 7:
        Decode<TMediaDataClass>(text);
        break;
    case 8:
        Decode<TPresenceClass>(text);
        break;
    case 9:
        Decode<TGroupMetadataClass>(text);
        break;
    case 10:
        Decode<TGetMeClass>(text);
        break;
    case 11:
        Decode<TResponseMyNumber>(text);
        break;
    case 12:
        Decode<TReturnIncomingCall>(text);
        break;
    case 13:
        Decode<TResponseGetProfilePicThumb>(text);
        break;
    case 14:
        Decode<TRetornoAllGroups>(text);
        break;
    case 15:
        Decode<TRetornoAllGroupAdmins>(text);
        break;
    case 16:
        Decode<TClassAllGroupContacts>(text);
        break;
    case 17:
        try {
            const auto record = TClassAllGroupContacts::FromJsonString(text);
            if (record)
                (void)record->ToJsonString();
        } catch (const Exception &) {
        }
        break;
    case 18:
        Decode<TResponseCheckIsValidNumber>(text);
        break;
    case 19:
        Decode<TReturnCheckNumber>(text);
        break;
    case 20:
        Decode<TResponseStatusMessage>(text);
        break;
    case 21:
        (void)PrettyJSON(text);
        break;
    case 22:
        (void)StrToTypeHeader(text);
        break;
    case 23: {
        // Large replies are parsed piece by piece: that must agree with the whole parse exactly.
        SetJsonPieceByPieceFrom(std::numeric_limits<qsizetype>::max());
        const TChatList whole(text);
        SetJsonPieceByPieceFrom(0);
        const TChatList pieces(text);
        SetJsonPieceByPieceFrom(JsonPieceByPieceDefault);
        if (whole.ToJsonString() != pieces.ToJsonString() || whole.JsonString() != pieces.JsonString())
            __builtin_trap();
        break;
    }
    default:
        Decode<TResponseConsoleMessage>(text);
    }
}

} // namespace

// The pause is switched off here, so the platform's event-loop waits (and the application object
// they need) stay out of this build; reaching this would mean the switch failed.
void SleepNoFreeze(int)
{
    __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool once = [] {
        SetDecodePauseEnabled(false); // no window to keep alive; the pause would only slow the search
        return true;
    }();
    (void)once;
    Run(data[0],
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1)));
    return 0;
}
