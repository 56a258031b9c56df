#pragma once
// Enumerations, message identifiers and shared routines of the messaging engine.

#include <QString>
#include <QStringList>

// The engine's version, written here only: the page script's header names the oldest engine it
// works with, the runtime settings file records it, the page host and the support tool show it.
inline constexpr char ZUduvuzVersion[] = "4.0.2.0";

enum TTypeNumber { TypUndefined, TypContact, TypGroup, TypList };

// Languages the message table can show. Farsi exists as a value but has no texts of its own, so
// choosing it shows the Portuguese texts.
enum TLanguageInject { TL_Portugues_BR, TL_English, TL_Espanol, TL_Farsi };

// Every text the engine shows or raises, in declaration order. The current text of an entry is
// read with MessageText() at the moment a message is built, so a language switch is seen by
// every message built after it.
enum TMessageId {
    Text_ConfigCEF_AfterInit,
    Text_ConfigCEF_ConnectError,
    Text_Console_BrowserCreateError,
    Text_Console_NotConnected,
    Text_Console_ScriptNotLoaded,
    Text_ConfigCEF_VersionIncompatible,
    Text_Config_LowBatteryRange,
    Text_Inject_AfterInit,
    Text_InjectJS_ComponentOutdated,
    Text_InjectJS_DownloadError,
    Text_Console_RepeatedCommand,
    Text_Console_UnknownReply,
    Text_Console_NoQrCodeHandler,
    Text_Inject_ShuttingDown,
    Text_Inject_EndingThreads,
    Text_Inject_ConfirmExit,
    Text_QrCode_Loading,
    Text_QrCode_PointPhone,
    Text_QrCode_ConfirmCancel,
    Text_Number_Invalid,
    Text_InjectJS_DesignTimeLocked,
    Text_Contacts_NoneToExport,
    Text_Contacts_SaveError,
    Text_Inject_MethodLocked,
    Text_ConfigCEF_FormNotFound,
    Text_PathInvalid,
    Text_Console_GlobalCEFMissing,
    Text_Inject_ClosingApplication,
    Text_UnknownError,
    Text_Console_Caption,
    Text_Inject_Initializing,
    Text_Console_UnknownClass,
    Text_Download_SslLibrariesMissing,
    Text_Contacts_ExportedOn,
    Text_Contact_Muted,
    Text_CapturedOn,
    Text_Inject_PreviousSessionClosing,
    Text_Status_Initialized,
    Text_Status_Initializing,
    Text_Status_Disconnected,
    Text_Status_Disconnecting,
    Text_Status_Connected,
    Text_Status_ConnectedDown,
    Text_Status_Connecting,
    Text_Status_ConnectingNoPhone,
    Text_Status_ConnectingReaderCode,
    Text_Status_TimeOut,
    Text_Status_Destroying,
    Text_Status_Destroy,
    Text_Send_NoContent,
    Text_Inject_FileError,
    Text_ObjectTypeIncompatible,
    Text_DataSet_NoConnection,
    Text_Connection_NotLinked,
    Text_AssignmentInUse,
    Text_DeveloperNotice,
    Text_Config_AttachmentFolder,
    Text_Config_CreateFolderError,
    Text_Attachment_SaveError,
    Text_Inject_GlobalCEFAppMissing,
    Text_Memory_Used,
    Text_Memory_Total,
    Text_Memory_Available,
    Text_Memory_Load,
    Text_Network_Caption,
    Text_Network_Type,
    Text_Network_Server,
    Text_Network_Port,
    Text_Network_User,
    Text_Network_Password,
    Text_Network_AutoScript,
    Text_Network_Bypass,
    Text_Network_MaxConnections,
    Text_Network_Headers,
    Text_Network_HeaderName,
    Text_Network_HeaderValue,
    Text_Network_Save,
    Text_Network_Cancel,
    Text_Network_ConfirmApply,
    Text_Network_Protocol,
    Text_Console_NoWebClientUrl,
    Text_Inject_StartInProgress,
    Text_Command_ValueNotJson,
    Text_Command_ValueNotInteger,
    Text_Command_ValueCount,
    Text_Command_NotBase64,
    Text_Command_TemplateWithoutData,
    Text_Send_DroppedNoPage,
    Text_Send_DroppedSessionEnded,
    Text_Send_DroppedByPageHost,
    Text_Send_DroppedTransfer,
    TMessageId_Count
};

// The current text with each "%s" filled, in order, by the next value. Values are inserted
// literally: a "%" in a path or address is never taken for a placeholder. A placeholder without a
// value stays visible as "%s"; extra values are ignored.
QString MessageFormat(TMessageId id, const QStringList &values);

// The current text of an entry with its "%s" placeholders left in place; the two entries that point
// to a download address get the configured address (see uZUduvuz.languages.h).
QString MessageText(TMessageId id);

// The kinds of page reply and page host notification. The reply name of a console line selects one
// (StrToTypeHeader); the order is fixed because the ordinals are compared and stored.
enum TTypeHeader {
    Th_None,
    Th_GetAllContacts,
    Th_GetAllChats,
    Th_GetUnreadMessages,
    Th_getUnreadMessagesFromMe,
    Th_GetAllGroupContacts,
    Th_GetBatteryLevel,
    Th_GetQrCodeForm,
    Th_GetQrCodeWEB,
    Th_GetMyNumber,
    Th_OnChangeConnect,
    Th_getIsDelivered,
    Th_GetReserv2,
    Th_GetReserv3,
    Th_GetReserv4,
    Th_GetReserv5,
    Th_GetReserv6,
    Th_GetReserv7,
    Th_GetCheckIsValidNumber,
    Th_GetCheckIsConnected,
    Th_GetProfilePicThumb,
    Th_getAllGroups,
    Th_getAllGroupAdmins,
    Th_Disconnected,
    Th_Disconnecting,
    Th_Connected,
    Th_ConnectedDown,
    Th_Connecting,
    Th_ConnectingFt_Desktop,
    Th_ConnectingFt_HTTP,
    Th_ConnectingNoPhone,
    Th_Destroy,
    Th_Destroying,
    Th_NewSyncContact,
    Th_Initializing,
    Th_Initialized,
    Th_Abort,
    Th_ForceDisconnect,
    Th_AlterConfig,
    Th_GetStatusMessage,
    Th_GetGroupInviteLink,
    Th_GetMe,
    Th_NewCheckIsValidNumber,
    Th_GetIncomingCall,
    Th_GetChatMessages
};
constexpr int TTypeHeader_Count = Th_GetChatMessages + 1;

// Reply name to kind: exact match of the name without "Th_" first, then the first member whose
// name contains the text; both without regard to letter case.
TTypeHeader StrToTypeHeader(const QString &PText);

// The member's declared name ("Th_GetMe"), for diagnostics and the support tool.
QString TypeHeaderName(TTypeHeader PType);

// The member's declared name ("TypContact"), for diagnostics and the support tool.
QString TypeNumberName(TTypeNumber PType);
