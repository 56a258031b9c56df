/*
 * Translates enum values to their names, and reply names back to enum values. One name table,
 * indexed by ordinal, serves both StrToTypeHeader and TypeHeaderName, while TypeNumberName spells
 * out its names in a switch. No state is kept between calls.
 */
#include "protocol/uZUduvuz.Constant.h"

namespace {

// Entries must follow the TTypeHeader order exactly. A member added there without a name here
// still compiles and leaves a null pointer in the last slot.
const char *const TypeHeaderNames[TTypeHeader_Count] = {
    "Th_None",
    "Th_GetAllContacts",
    "Th_GetAllChats",
    "Th_GetUnreadMessages",
    "Th_getUnreadMessagesFromMe",
    "Th_GetAllGroupContacts",
    "Th_GetBatteryLevel",
    "Th_GetQrCodeForm",
    "Th_GetQrCodeWEB",
    "Th_GetMyNumber",
    "Th_OnChangeConnect",
    "Th_getIsDelivered",
    "Th_GetReserv2",
    "Th_GetReserv3",
    "Th_GetReserv4",
    "Th_GetReserv5",
    "Th_GetReserv6",
    "Th_GetReserv7",
    "Th_GetCheckIsValidNumber",
    "Th_GetCheckIsConnected",
    "Th_GetProfilePicThumb",
    "Th_getAllGroups",
    "Th_getAllGroupAdmins",
    "Th_Disconnected",
    "Th_Disconnecting",
    "Th_Connected",
    "Th_ConnectedDown",
    "Th_Connecting",
    "Th_ConnectingFt_Desktop",
    "Th_ConnectingFt_HTTP",
    "Th_ConnectingNoPhone",
    "Th_Destroy",
    "Th_Destroying",
    "Th_NewSyncContact",
    "Th_Initializing",
    "Th_Initialized",
    "Th_Abort",
    "Th_ForceDisconnect",
    "Th_AlterConfig",
    "Th_GetStatusMessage",
    "Th_GetGroupInviteLink",
    "Th_GetMe",
    "Th_NewCheckIsValidNumber",
    "Th_GetIncomingCall",
    "Th_GetChatMessages",
};

} // namespace

TTypeHeader StrToTypeHeader(const QString &PText)
{
    const QString text = PText.trimmed().toLower();
    if (text.isEmpty())
        return Th_None;

    // The exact pass must come first: "connected" means Th_Connected, yet Th_GetCheckIsConnected
    // contains it and stands earlier in the table.
    int found = -1;
    for (int i = 0; i < TTypeHeader_Count; ++i) {
        // The reply name is the member name without its "Th_" prefix.
        const QString member = QString::fromLatin1(TypeHeaderNames[i]).toLower().mid(3, 50);
        if (member == text) {
            found = i;
            break;
        }
    }
    if (found > Th_None)
        return static_cast<TTypeHeader>(found);

    // Older page scripts send shortened names ("getQrCode"); the first member containing it wins.
    for (int i = 0; i < TTypeHeader_Count; ++i) {
        // The prefix stays on here, so a full "Th_GetMe" matches too; "getqrcode" stops at
        // Th_GetQrCodeForm, ahead of Th_GetQrCodeWEB.
        if (QString::fromLatin1(TypeHeaderNames[i]).toLower().contains(text))
            return static_cast<TTypeHeader>(i);
    }
    return Th_None;
}

QString TypeHeaderName(TTypeHeader PType)
{
    // Guards the table index against a cast integer; out of range gives a null string.
    if (PType < 0 || PType >= TTypeHeader_Count)
        return QString();
    return QString::fromLatin1(TypeHeaderNames[PType]);
}

QString TypeNumberName(TTypeNumber PType)
{
    switch (PType) {
    case TypUndefined:
        return QStringLiteral("TypUndefined");
    case TypContact:
        return QStringLiteral("TypContact");
    case TypGroup:
        return QStringLiteral("TypGroup");
    case TypList:
        return QStringLiteral("TypList");
    }
    // Reached only by a value without a case above, shown as its number, such as "7".
    return QString::number(int(PType));
}
