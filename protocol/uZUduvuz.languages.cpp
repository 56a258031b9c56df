// The language sets of the message table and the switch between them.

#include "protocol/uZUduvuz.languages.h"
#include "protocol/uZUduvuz.Constant.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstddef>

namespace {

// The sets below are arrays of these pairs. Naming the id beside each text, instead of relying on
// position alone, lets the compile-time checks find a misplaced entry and lets a set leave entries
// out, as the Spanish one does.
struct TMessagePair
{
    TMessageId Id;
    // The table takes over this pointer and not a copy of the characters, so the text must live as
    // long as the table can be read; a string literal does.
    const char *Text; // UTF-8 string constant
};

// Marks the clause that carries a download address: the connector word in between is followed by
// the configured address, and the whole clause is left out while no address is configured, so the
// sentence never ends in a dangling connector. The marks are control characters no real text
// holds, and the builder below removes them before any reader sees the text.
constexpr char AddressClauseOpen = '\x1e';
constexpr char AddressClauseClose = '\x1f';
// The marks are repeated as literals because the compiler joins neighbouring string literals but
// cannot join a char constant to them. They must stay equal to AddressClauseOpen and
// AddressClauseClose, or Build no longer finds the clause. The connector stays in a literal of its
// own, which also ends the hex escape: written in one piece, "\x1eat" would take the "a" as a
// further hex digit.
#define ADDRESS_CLAUSE(connector) "\x1e" connector "\x1f"

// Portuguese (Brazil): every entry; the texts the table holds at program start.
constexpr TMessagePair PortugueseSet[] = {
    {Text_ConfigCEF_AfterInit, "Não é possível realizar essa operação após a inicialização do componente"},
    {Text_ConfigCEF_ConnectError, "Erro ao conectar com componente"},
    {Text_Console_BrowserCreateError, "Erro ao criar browser no CEF"},
    {Text_Console_NotConnected, "Você não está conectado ao Servidor de serviço"},
    {Text_Console_ScriptNotLoaded, "Console ainda não obteve os comandos de INJECT JS"},
    {Text_ConfigCEF_VersionIncompatible,
     "Sua versão do CEF4 não é compatível, por favor, atualize suas biblioteca" ADDRESS_CLAUSE(
         " em ") "\r\nVersão requerida: %s\r\nVersão identificada: %s"},
    {Text_Config_LowBatteryRange, "O valor deve estar entre 5 e 90"},
    {Text_Inject_AfterInit, "Não é possível realizar essa operação após a inicialização do componente"},
    {Text_InjectJS_ComponentOutdated,
     "Sua versão do componente ZUduvuz não é compatível com o novo JavaScript, por favor, atualize suas "
     "biblioteca" ADDRESS_CLAUSE(" em ")},
    {Text_InjectJS_DownloadError, "Erro de servidor WEB. Não foi possível receber a atualização do JS.ABR"},
    {Text_Console_RepeatedCommand, "Enviando o mesmo comando em um intervalo pequeno"},
    {Text_Console_UnknownReply, "Retorno JS.ABR não conhecido"},
    {Text_Console_NoQrCodeHandler, "OnGetQrCode não foi definido"},
    {Text_Inject_ShuttingDown, "Aguarde.. Finalizando o serviço.."},
    {Text_Inject_EndingThreads, "Finalizando todas as threads com segurança"},
    {Text_Inject_ConfirmExit, "Deseja Finalizar a aplicação?"},
    {Text_QrCode_Loading, "Carregando QR Code..."},
    {Text_QrCode_PointPhone, "Aponte seu celular agora!"},
    {Text_QrCode_ConfirmCancel, "Cancelar entrada ao Servidor de serviço?"},
    {Text_Number_Invalid, "Número inválido"},
    {Text_InjectJS_DesignTimeLocked, "Não é possível modificar em Modo Designer"},
    {Text_Contacts_NoneToExport, "Não existem contatos a serem exportados"},
    {Text_Contacts_SaveError, "Não foi possivel salvar os contatos em %s"},
    {Text_Inject_MethodLocked, "Método não pode ser modificado após ZUduvuz Inicializado"},
    {Text_ConfigCEF_FormNotFound, "Erro ao localizar FORM"},
    {Text_PathInvalid, "O caminho %s é inválido"},
    {Text_Console_GlobalCEFMissing,
     "A classe global do navegador (GlobalCEFApp) não foi definida no código de inicialização do programa"},
    {Text_Inject_ClosingApplication, "Aguarde... Finalizando aplicação"},
    {Text_UnknownError, "Erro Desconhecido"},
    {Text_Console_Caption, "Componente ZUduvuz Brasil"},
    {Text_Inject_Initializing, "Aguarde.. Inicializando comunicação"},
    {Text_Console_UnknownClass, "Classe Desconhecida"},
    {Text_Download_SslLibrariesMissing,
     "Seu computador não possui as DLLs \"libeay32.dll\" e \"ssleay32.dll\". Para continuar coloque as DLL "
     "na pasta system ou dentro do diretório da aplicação."},
    {Text_Contacts_ExportedOn, "Exportado do Componente ZUduvuz em"},
    {Text_Contact_Muted, "Contato Silenciado"},
    {Text_CapturedOn, "Capturado em:"},
    {Text_Inject_PreviousSessionClosing,
     "A sessão anterior ainda está sendo finalizada, tente novamente mais tarde"},
    {Text_Status_Initialized, "Conectado com sucesso ao Servidor de serviço"},
    {Text_Status_Initializing, "Inicializando Servidor de serviço"},
    {Text_Status_Disconnected, "Não Conectado ao Servidor de serviço e ZUduvuz"},
    {Text_Status_Disconnecting, "Desconectado do Servidor de serviço e ZUduvuz "},
    {Text_Status_Connected, "Servidor de serviço Conectado"},
    {Text_Status_ConnectedDown, "Sessão finalizada via Celular"},
    {Text_Status_Connecting, "Aguarde, Conectando ao Servidor de serviço"},
    {Text_Status_ConnectingNoPhone, "Erro ao conectar, Telefone desligado"},
    {Text_Status_ConnectingReaderCode, "Aguardando leitura QR Code"},
    {Text_Status_TimeOut, "Erro ao conectar (TimeOut)"},
    {Text_Status_Destroying, "Destruindo e fechando Zuduvuz"},
    {Text_Status_Destroy, "ZUduvuz finalizado"},
    {Text_Send_NoContent, "Não existe nenhum conteúdo a ser enviado na mensagem"},
    {Text_Inject_FileError, "Erro no arquivo repassado (%s)"},
    {Text_ObjectTypeIncompatible, "Tipo de objeto não é compatível"},
    {Text_DataSet_NoConnection, "Tipo de DataSet não possui Conexão com Banco de dados"},
    {Text_Connection_NotLinked, "Conexão Nao vinculada"},
    {Text_AssignmentInUse, "Atribuição Inválida(já esta em uso por outro objeto)"},
    {Text_DeveloperNotice, "Aviso ao Desenvolvedor VIA IDE"},
    {Text_Config_AttachmentFolder, "ZUduvuzAnexos"},
    {Text_Config_CreateFolderError, "Erro ao criar diretório em "},
    {Text_Attachment_SaveError, "Erro ao salvar arquivo em anexo à mensagem"},
    {Text_Inject_GlobalCEFAppMissing,
     "O componente GlobalCEFApp não foi inicializado no código de inicialização do programa. Veja no "
     "programa de demonstração como inicializá-lo."},
    {Text_Memory_Used, "Memória usada pela Aplicação: "},
    {Text_Memory_Total, "Memória total: "},
    {Text_Memory_Available, "Memória física disponível: "},
    {Text_Memory_Load, "Mémoria Carregada: "},
    {Text_Network_Caption, "Configuração de LAN"},
    {Text_Network_Type, "Tipo:"},
    {Text_Network_Server, "Servidor:"},
    {Text_Network_Port, "Porta:"},
    {Text_Network_User, "Usuário:"},
    {Text_Network_Password, "Senha:"},
    {Text_Network_AutoScript, "Script de Configuração Automática:"},
    {Text_Network_Bypass, "Não usar proxy nos endereços: (use ponto-e-vírgula para separar entradas)"},
    {Text_Network_MaxConnections, "Número máximo de conexões por proxy:"},
    {Text_Network_Headers, "Personalização de Cabeçalhos:"},
    {Text_Network_HeaderName, "Nome \"Variável\":"},
    {Text_Network_HeaderValue, "Valor \"Variável\":"},
    {Text_Network_Save, "Salvar"},
    {Text_Network_Cancel, "Cancelar"},
    {Text_Network_ConfirmApply, "Deseja realmente aplicar essas configurações?"},
    {Text_Network_Protocol, "Protocolo:"},
    {Text_Console_NoWebClientUrl,
     "O endereço do cliente web não está configurado (WebClientUrl em ConfZUduvuz.ini)"},
    {Text_Inject_StartInProgress, "O serviço já está sendo iniciado, aguarde"},
    {Text_Command_ValueNotJson,
     "%s: o valor de %s precisa ser um array ou objeto JSON válido; comando não enviado"},
    {Text_Command_ValueNotInteger, "%s: o valor de %s precisa ser um número inteiro; comando não enviado"},
    {Text_Command_ValueCount, "%s: %s valores esperados, %s recebidos"},
    {Text_Command_NotBase64, "SendBase64: caractere fora do alfabeto Base64; comando não enviado"},
    {Text_Command_TemplateWithoutData, "SendBase64: modelo sem lugar para os dados"},
    {Text_Send_DroppedNoPage, "Envio não realizado: não havia página aberta quando chegou a sua vez"},
    {Text_Send_DroppedSessionEnded,
     "Envio não realizado: a sessão em que foi aceito terminou antes da sua vez"},
    {Text_Send_DroppedByPageHost, "Envio não realizado: a página fechou antes de recebê-lo"},
    {Text_Send_DroppedTransfer, "Envio não realizado: o arquivo não chegou inteiro à página"},
};

// English: every entry.
constexpr TMessagePair EnglishSet[] = {
    {Text_ConfigCEF_AfterInit, "This operation cannot be performed after the component has been initialized"},
    {Text_ConfigCEF_ConnectError, "Error connecting to the component"},
    {Text_Console_BrowserCreateError, "Error creating the browser in CEF"},
    {Text_Console_NotConnected, "You are not connected to the service server"},
    {Text_Console_ScriptNotLoaded, "The console has not received the INJECT JS commands yet"},
    {Text_ConfigCEF_VersionIncompatible,
     "Your CEF4 version is not compatible, please update your libraries" ADDRESS_CLAUSE(
         " at ") "\r\nRequired version: %s\r\nVersion found: %s"},
    {Text_Config_LowBatteryRange, "The value must be between 5 and 90"},
    {Text_Inject_AfterInit, "This operation cannot be performed after the component has been initialized"},
    {Text_InjectJS_ComponentOutdated,
     "Your ZUduvuz component version is not compatible with the new JavaScript, please update your "
     "libraries" ADDRESS_CLAUSE(" at ")},
    {Text_InjectJS_DownloadError, "WEB server error. Unable to receive the JS.ABR update"},
    {Text_Console_RepeatedCommand, "Sending the same command within a short interval"},
    {Text_Console_UnknownReply, "Unknown JS.ABR reply"},
    {Text_Console_NoQrCodeHandler, "OnGetQrCode has not been defined"},
    {Text_Inject_ShuttingDown, "Please wait.. Shutting down the service.."},
    {Text_Inject_EndingThreads, "Safely ending all threads"},
    {Text_Inject_ConfirmExit, "Do you want to close the application?"},
    {Text_QrCode_Loading, "Loading QRCode..."},
    {Text_QrCode_PointPhone, "Point your phone now!"},
    {Text_QrCode_ConfirmCancel, "Cancel signing in to the service server?"},
    {Text_Number_Invalid, "Invalid Number"},
    {Text_InjectJS_DesignTimeLocked, "Cannot be changed in Designer Mode"},
    {Text_Contacts_NoneToExport, "There are no contacts to export"},
    {Text_Contacts_SaveError, "Unable to save the contacts to %s"},
    {Text_Inject_MethodLocked, "Method cannot be changed after ZUduvuz has been initialized"},
    {Text_ConfigCEF_FormNotFound, "Error locating FORM"},
    {Text_PathInvalid, "The path %s is invalid"},
    {Text_Console_GlobalCEFMissing,
     "The global browser class (GlobalCEFApp) is not defined in the program's start-up code"},
    {Text_Inject_ClosingApplication, "Please wait... Closing the application"},
    {Text_UnknownError, "Unknown error"},
    {Text_Console_Caption, "Brazil ZUduvuz Component"},
    {Text_Inject_Initializing, "Please wait.. Initializing communication"},
    {Text_Console_UnknownClass, "Unknown Class"},
    {Text_Download_SslLibrariesMissing,
     "Your computer does not have the DLLs \"libeay32.dll\" and \"ssleay32.dll\". To continue, place the "
     "DLLs in the system folder or in the application's folder."},
    {Text_Contacts_ExportedOn, "Exported from the ZUduvuz Component on"},
    {Text_Contact_Muted, "Contact Muted"},
    {Text_CapturedOn, "Captured on:"},
    {Text_Inject_PreviousSessionClosing,
     "The previous session is still being closed, please try again later"},
    {Text_Status_Initialized, "ZUduvuz connected successfully to the service server"},
    {Text_Status_Initializing, "Initializing service server"},
    {Text_Status_Disconnected, "Not connected to the service server and ZUduvuz"},
    {Text_Status_Disconnecting, "Disconnected from the service server and ZUduvuz "},
    {Text_Status_Connected, "Connected to service server"},
    {Text_Status_ConnectedDown, "Session terminated via Mobile"},
    {Text_Status_Connecting, "Please wait, connecting to the service server"},
    {Text_Status_ConnectingNoPhone, "Unable to connect, phone is off"},
    {Text_Status_ConnectingReaderCode, "Waiting QR code scan"},
    {Text_Status_TimeOut, "Unabke to connect (TimeOut)"},
    {Text_Status_Destroying, "Destroying and closing ZUduvuz"},
    {Text_Status_Destroy, "ZUduvuz closed"},
    {Text_Send_NoContent, "There is no content to send in this message"},
    {Text_Inject_FileError, "Error in the given file (%s)"},
    {Text_ObjectTypeIncompatible, "Object type is not compatible"},
    {Text_DataSet_NoConnection, "DataSet type has no database connection"},
    {Text_Connection_NotLinked, "Connection not linked"},
    {Text_AssignmentInUse, "Invalid assignment (already in use by another object)"},
    {Text_DeveloperNotice, "Notice to the developer VIA IDE"},
    {Text_Config_AttachmentFolder, "ZUduvuzAttachment"},
    {Text_Config_CreateFolderError, "Error creating folder at "},
    {Text_Attachment_SaveError, "Error saving the file attached to the message"},
    {Text_Inject_GlobalCEFAppMissing,
     "The GlobalCEFApp component was not initialized in the program's start-up code. See the "
     "demonstration program for how to initialize it."},
    {Text_Memory_Used, "Total memory used by this application: "},
    {Text_Memory_Total, "Total memory: "},
    {Text_Memory_Available, "Available physical memory: "},
    {Text_Memory_Load, "Memory load: "},
    {Text_Network_Caption, "LAN configuration"},
    {Text_Network_Type, "Type:"},
    {Text_Network_Server, "Server:"},
    {Text_Network_Port, "Port:"},
    {Text_Network_User, "User:"},
    {Text_Network_Password, "Password:"},
    {Text_Network_AutoScript, "Automatic configuration script:"},
    {Text_Network_Bypass, "Do not use a proxy for these addresses: (use semicolons to separate entries)"},
    {Text_Network_MaxConnections, "Maximum number of connections per proxy:"},
    {Text_Network_Headers, " Custom header: "},
    {Text_Network_HeaderName, "Name \"Variable\":"},
    {Text_Network_HeaderValue, "Value \"Variable\":"},
    {Text_Network_Save, "Save"},
    {Text_Network_Cancel, "Cancel"},
    {Text_Network_ConfirmApply, "Do you really want to apply these settings?"},
    {Text_Network_Protocol, "Protocol:"},
    {Text_Console_NoWebClientUrl,
     "The web client address is not configured (WebClientUrl in ConfZUduvuz.ini)"},
    {Text_Inject_StartInProgress, "The service is already being started, please wait"},
    {Text_Command_ValueNotJson, "%s: the value of %s must be a valid JSON array or object; command not sent"},
    {Text_Command_ValueNotInteger, "%s: the value of %s must be a whole number; command not sent"},
    {Text_Command_ValueCount, "%s: %s values expected, %s received"},
    {Text_Command_NotBase64, "SendBase64: character outside the Base64 alphabet; command not sent"},
    {Text_Command_TemplateWithoutData, "SendBase64: template without a place for the data"},
    {Text_Send_DroppedNoPage, "Not sent: no page was open when its turn came"},
    {Text_Send_DroppedSessionEnded, "Not sent: the session it was accepted in ended before its turn"},
    {Text_Send_DroppedByPageHost, "Not sent: the page closed before it received it"},
    {Text_Send_DroppedTransfer, "Not sent: the file did not reach the page whole"},
};

// Spanish: every entry but the attachment folder and its two errors, and the missing
// GlobalCEFApp notice; those keep their Portuguese text.
constexpr TMessagePair SpanishSet[] = {
    {Text_ConfigCEF_AfterInit,
     "No es posible realizar esta operación después de la inicialización del componente"},
    {Text_ConfigCEF_ConnectError, "Error al conectar con el componente"},
    {Text_Console_BrowserCreateError, "Error al crear el navegador en CEF"},
    {Text_Console_NotConnected, "No estás conectado al servidor de servicio"},
    {Text_Console_ScriptNotLoaded, "La consola aún no ha obtenido los comandos de INJECT JS"},
    {Text_ConfigCEF_VersionIncompatible,
     "Su versión de CEF4 no es compatible, por favor, actualice sus bibliotecas" ADDRESS_CLAUSE(
         " en ") "\r\nVersión requerida: %s\r\nVersión identificada: %s"},
    {Text_Config_LowBatteryRange, "El valor debe estar entre 5 y 90"},
    {Text_Inject_AfterInit,
     "No es posible realizar esta operación después de la inicialización del componente"},
    {Text_InjectJS_ComponentOutdated,
     "Su versión del componente ZUduvuz no es compatible con el nuevo JavaScript, por favor, actualice "
     "sus bibliotecas" ADDRESS_CLAUSE(" en ")},
    {Text_InjectJS_DownloadError,
     "Error del servidor WEB. No fue posible recibir la actualización de JS.ABR"},
    {Text_Console_RepeatedCommand, "Enviando el mismo comando en un intervalo corto"},
    {Text_Console_UnknownReply, "Respuesta de JS.ABR desconocida"},
    {Text_Console_NoQrCodeHandler, "OnGetQrCode no ha sido definido"},
    {Text_Inject_ShuttingDown, "Espere.. Finalizando el servicio.."},
    {Text_Inject_EndingThreads, "Finalizando todos los hilos con seguridad"},
    {Text_Inject_ConfirmExit, "¿Quieres terminar la aplicación?"},
    {Text_QrCode_Loading, "Capturando QRCode..."},
    {Text_QrCode_PointPhone, "¡Apunte su teléfono ahora!"},
    {Text_QrCode_ConfirmCancel, "¿Cancelar el acceso al servidor de servicio?"},
    {Text_Number_Invalid, "Número inválido"},
    {Text_InjectJS_DesignTimeLocked, "No es posible modificar en Modo Diseñador"},
    {Text_Contacts_NoneToExport, "No hay contactos para exportar"},
    {Text_Contacts_SaveError, "No fue posible guardar los contactos en %s"},
    {Text_Inject_MethodLocked, "El método no puede modificarse después de inicializar ZUduvuz"},
    {Text_ConfigCEF_FormNotFound, "Error al localizar FORM"},
    {Text_PathInvalid, "La ruta %s no es válida"},
    {Text_Console_GlobalCEFMissing,
     "La clase global del navegador (GlobalCEFApp) no está definida en el código de inicio del programa"},
    {Text_Inject_ClosingApplication, "Espere... Finalizando la aplicación"},
    {Text_UnknownError, "Error desconocido"},
    {Text_Console_Caption, "Componente ZUduvuz Brasil"},
    {Text_Inject_Initializing, "Espere.. Inicializando la comunicación"},
    {Text_Console_UnknownClass, "Clase desconocida"},
    {Text_Download_SslLibrariesMissing,
     "Su computadora no tiene las DLL \"libeay32.dll\" y \"ssleay32.dll\". Para continuar, coloque las DLL "
     "en la carpeta system o dentro del directorio de la aplicación."},
    {Text_Contacts_ExportedOn, "Exportado del Componente ZUduvuz el"},
    {Text_Contact_Muted, "Contacto silenciado"},
    {Text_CapturedOn, "Capturado el:"},
    {Text_Inject_PreviousSessionClosing,
     "La sesión anterior aún se está finalizando, inténtelo de nuevo más tarde"},
    {Text_Status_Initialized, "ZUduvuz se conectó correctamente al servidor de servicio"},
    {Text_Status_Initializing, "Inicializando el servidor de servicio"},
    {Text_Status_Disconnected, "No conectado al servidor de servicio y ZUduvuz"},
    {Text_Status_Disconnecting, "Desconectado del servidor de servicio y ZUduvuz "},
    {Text_Status_Connected, "Servidor de servicio conectado"},
    {Text_Status_ConnectedDown, "Sesión finalizada a través del teléfono"},
    {Text_Status_Connecting, "Espere, conectando al servidor de servicio"},
    {Text_Status_ConnectingNoPhone, "Error al conectar, teléfono apagado"},
    {Text_Status_ConnectingReaderCode, "En espera a leer el código QR"},
    {Text_Status_TimeOut, "Error al conectar (TimeOut)"},
    {Text_Status_Destroying, "Destruyendo y cerrando ZUduvuz"},
    {Text_Status_Destroy, "ZUduvuz finalizado"},
    {Text_Send_NoContent, "No hay contenido para enviar en el mensaje"},
    {Text_Inject_FileError, "Error en el archivo indicado (%s)"},
    {Text_ObjectTypeIncompatible, "El tipo de objeto no es compatible"},
    {Text_DataSet_NoConnection, "El tipo de DataSet no tiene conexión con la base de datos"},
    {Text_Connection_NotLinked, "Conexión no vinculada"},
    {Text_AssignmentInUse, "Asignación no válida (ya está en uso por otro objeto)"},
    {Text_DeveloperNotice, "Aviso al desarrollador VIA IDE"},
    {Text_Memory_Used, "Memoria total utilizada por esta aplicación: "},
    {Text_Memory_Total, "Memoria total: "},
    {Text_Memory_Available, "Memoria física disponible: "},
    {Text_Memory_Load, "Memoria cargada: "},
    {Text_Network_Caption, "Configuración LAN"},
    {Text_Network_Type, "Tipo:"},
    {Text_Network_Server, "Servidor:"},
    {Text_Network_Port, "Puerto:"},
    {Text_Network_User, "Usuario:"},
    {Text_Network_Password, "Contraseña:"},
    {Text_Network_AutoScript, "Script de configuración automática:"},
    {Text_Network_Bypass, "No usar proxy en las direcciones: (use punto y coma para separar las entradas)"},
    {Text_Network_MaxConnections, "Número máximo de conexiones por proxy:"},
    {Text_Network_Headers, " Cabeceras personalizadas: "},
    {Text_Network_HeaderName, "Nombre \"Variable\":"},
    {Text_Network_HeaderValue, "Valor \"Variable\":"},
    {Text_Network_Save, "Guardar"},
    {Text_Network_Cancel, "Cancelar"},
    {Text_Network_ConfirmApply, "¿Realmente desea aplicar esta configuración?"},
    {Text_Network_Protocol, "Protocolo:"},
    {Text_Console_NoWebClientUrl,
     "La dirección del cliente web no está configurada (WebClientUrl en ConfZUduvuz.ini)"},
    {Text_Inject_StartInProgress, "El servicio ya se está iniciando, espere"},
    {Text_Command_ValueNotJson,
     "%s: el valor de %s debe ser un array u objeto JSON válido; comando no enviado"},
    {Text_Command_ValueNotInteger, "%s: el valor de %s debe ser un número entero; comando no enviado"},
    {Text_Command_ValueCount, "%s: se esperaban %s valores, se recibieron %s"},
    {Text_Command_NotBase64, "SendBase64: carácter fuera del alfabeto Base64; comando no enviado"},
    {Text_Command_TemplateWithoutData, "SendBase64: plantilla sin lugar para los datos"},
    {Text_Send_DroppedNoPage, "No enviado: no había página abierta cuando llegó su turno"},
    {Text_Send_DroppedSessionEnded, "No enviado: la sesión en que fue aceptado terminó antes de su turno"},
    {Text_Send_DroppedByPageHost, "No enviado: la página se cerró antes de recibirlo"},
    {Text_Send_DroppedTransfer, "No enviado: el archivo no llegó entero a la página"},
};
// Farsi exists as a language value but has no texts.

#undef ADDRESS_CLAUSE

// The hand-written sets are checked while compiling: a lost, doubled or misplaced entry would
// otherwise only show up as a wrong text at run time.
template <std::size_t N> constexpr bool InDeclarationOrder(const TMessagePair (&set)[N])
{
    // Position i must hold id i, so a swapped, lost or doubled entry shows at the first index that
    // is off. If the entry with id 3 were lost, index 3 would hold id 4 and the check would fail
    // there.
    for (std::size_t i = 0; i < N; ++i) {
        if (set[i].Id != static_cast<TMessageId>(i))
            return false;
    }
    // The loop alone would accept a set that merely stops too early. With the length compared as
    // well, a set that passes names each id exactly once.
    return N == TMessageId_Count;
}

template <std::size_t N> constexpr bool Ascending(const TMessagePair (&set)[N])
{
    // Starting at 1 gives each entry a predecessor to compare with; a set of one entry passes
    // without a comparison.
    for (std::size_t i = 1; i < N; ++i) {
        // Equal ids are refused along with falling ones, so a set that passes holds no id twice:
        // 4, 4 fails just as 5, 4 does. Gaps are allowed, so 4, 6 passes, and the caller has to
        // check separately which ids are left out.
        if (set[i - 1].Id >= set[i].Id)
            return false;
    }
    return true;
}

// A plain search that also runs while compiling. The Spanish check uses it in the negative, to
// prove that an entry is left out on purpose and not replaced by some other gap.
template <std::size_t N> constexpr bool Names(const TMessagePair (&set)[N], TMessageId id)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (set[i].Id == id)
            return true;
    }
    return false;
}

// Portuguese has to be whole because the table takes its starting texts from this set alone, and
// because SetTranslator uses it as the base under every other language. A lost entry would leave
// its slot in the table without a starting text.
static_assert(InDeclarationOrder(PortugueseSet), "Portuguese needs every entry in declaration order");
// A whole English set replaces each Portuguese text written before it, so no message stays in the
// other language after a switch to English.
static_assert(InDeclarationOrder(EnglishSet), "English needs every entry in declaration order");
// The three conditions work together. Strictly rising ids exclude doubles, the length says that
// four ids are absent, and the Names calls say which four. Without those calls, a set that lost
// one ordinary entry and gained one of the four would have the right length and still pass. A
// message added to the enum stops the build here until it gets a Spanish text or is added to the
// exceptions.
static_assert(std::size(SpanishSet) == TMessageId_Count - 4 && Ascending(SpanishSet) &&
                  !Names(SpanishSet, Text_Config_AttachmentFolder) &&
                  !Names(SpanishSet, Text_Config_CreateFolderError) &&
                  !Names(SpanishSet, Text_Attachment_SaveError) &&
                  !Names(SpanishSet, Text_Inject_GlobalCEFAppMissing),
              "Spanish needs every entry but the four without a Spanish text, each once");

// Entries are written on the UI thread and read by whichever thread builds a message; an atomic
// reference per entry makes every read see one whole constant text.
struct TMessageTable
{
    // The guarantee covers one entry at a time, not the table as a whole. A thread that builds two
    // messages while the language is being switched can get the first in the old language and the
    // second in the new one.
    std::atomic<const char *> Entries[TMessageId_Count];

    // Filling the slots here, before Table() hands the object out, means that no reader meets an
    // unset pointer. Each id occurs in PortugueseSet, so the loop reaches every slot.
    TMessageTable()
    {
        for (const auto &pair : PortugueseSet)
            Entries[pair.Id].store(pair.Text);
    }
};

// Built on first use, so a message raised during start-up, before any engine exists, already
// reads Portuguese.
TMessageTable &Table()
{
    // The language runs the initialization of a local static once, even when several threads
    // arrive together; the later ones wait until the constructor has finished. A namespace-level
    // object would instead depend on the start-up order of the source files.
    static TMessageTable table;
    return table;
}

// Writes go through SetResourceString, so sets and single replacements share one range check and
// one way of storing. Entries the set does not name keep the text they had, which is what makes a
// partial set such as the Spanish one work on top of the Portuguese texts.
template <std::size_t N> void WriteSet(TTranslatorInject &translator, const TMessagePair (&set)[N])
{
    for (const auto &pair : set)
        translator.SetResourceString(pair.Id, pair.Text);
}

// The addresses are QStrings that are set at run time, so they cannot be swapped as one atomic
// pointer the way the message texts are. One mutex guards both of them, and they are reached
// through the four functions at the end of the file, which take it.
struct TMessageAddresses
{
    // This mutex is not recursive: a function that holds it must not call BrowserLibraryAddress or
    // ComponentAddress, because the same thread would then wait for itself.
    QMutex Lock;
    QString BrowserLibrary;
    QString Component;
};

// Created on first use like the message table, so an address can be set or read during start-up
// whatever the order in which other global objects are built. Both addresses are empty until they
// are set.
TMessageAddresses &Addresses()
{
    static TMessageAddresses addresses;
    return addresses;
}

// Maps a message to the address its clause ends in. The two ids listed are the ones whose texts
// use ADDRESS_CLAUSE, in all three sets. A further message with such a clause needs a case here as
// well; otherwise it gets the empty address and Build leaves its clause out.
QString AddressFor(TMessageId id)
{
    switch (id) {
    case Text_ConfigCEF_VersionIncompatible:
        return BrowserLibraryAddress();
    case Text_InjectJS_ComponentOutdated:
        return ComponentAddress();
    default:
        return {};
    }
}

// Appends piece with each "%s" replaced by the next value; values go in as they are.
void FillPlaceholders(QString &out, QStringView piece, const QStringList &values, int &next)
{
    const QLatin1String placeholder("%s");
    // Marks the start of the part of piece that has not been copied yet. The search runs over
    // piece and not over out, so text that has just been inserted is not searched again.
    qsizetype from = 0;
    // Worked example: "%s: %s values expected, %s received" with the values SendX, 3 and 2 has its
    // first placeholder at 0 and the second at 4. The text between them, ": ", is copied from
    // position 2, and the result is "SendX: 3 values expected, 2 received".
    for (qsizetype at = piece.indexOf(placeholder); at >= 0; at = piece.indexOf(placeholder, from)) {
        out += piece.mid(from, at - from);
        // When the values run out, the placeholder itself is written, so the gap stays visible and
        // nothing is read past the end of the list. The counter moves only when a value is used.
        // It belongs to the caller, so a second piece carries on with the next value.
        out += next < values.size() ? values.at(next++) : QString(placeholder);
        // Skips the two characters of the placeholder, which also moves the search forward on each
        // round and so ends the loop.
        from = at + placeholder.size();
    }
    // Copies what follows the last placeholder. In a piece without placeholders from is still 0
    // and the whole piece is copied; values left over are ignored.
    out += piece.mid(from);
}

// The placeholders are filled piece by piece around the address clause, and the address is put
// in last, so neither a value nor the address can be taken for a placeholder or a clause mark.
QString Build(TMessageId id, const QStringList &values)
{
    // The id is used as an array index, so TMessageId_Count itself is refused too. A value outside
    // the enum gives an empty text instead of an error.
    if (id < 0 || id >= TMessageId_Count)
        return {};
    // The pointer is read once and its text decoded into a string of its own. The rest of the
    // function works on that string, so a language switch in the meantime cannot mix two languages
    // within one message.
    const QString text = QString::fromUtf8(Table().Entries[id].load());
    const qsizetype open = text.indexOf(QLatin1Char(AddressClauseOpen));
    // The closing mark is searched from the opening one onwards, so close lies after open whenever
    // both are found. Without an opening mark it becomes -1, and the single test below covers both
    // cases.
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(AddressClauseClose), open);
    int next = 0;
    QString out;
    // The usual path: a text without a complete clause is one piece from start to end.
    if (close < 0) {
        FillPlaceholders(out, text, values, next);
        return out;
    }
    // The pieces are views into text and copy nothing. They are valid because text lives,
    // unchanged, until the function returns.
    const QStringView whole(text);
    // The piece ends just before the opening mark, so the mark does not reach the output.
    // Placeholders in front of the clause take the first values.
    FillPlaceholders(out, whole.left(open), values, next);
    const QString address = AddressFor(id);
    // With an address, the English version message reads "libraries at", the address, and then the
    // line "Required version". Without one, that line follows directly on "libraries", because the
    // connector is skipped together with the address.
    if (!address.isEmpty()) {
        // Takes exactly what stands between the marks. For " at " the closing mark lies 5 places
        // after the opening one, so 4 characters are copied.
        out += whole.mid(open + 1, close - open - 1);
        out += address;
    }
    // Uses the same counter as the piece before the clause. In the version message both
    // placeholders stand behind the clause, so the first value becomes the required version and
    // the second the version found.
    FillPlaceholders(out, whole.mid(close + 1), values, next);
    return out;
}

} // namespace

// No values are supplied, so a text with placeholders comes back with them in place:
// Text_PathInvalid in English gives "The path %s is invalid". The address clause is still
// resolved, which is why even a text without placeholders has to be read through here and not
// straight from the table.
QString MessageText(TMessageId id)
{
    return Build(id, {});
}

// Values are used strictly in the order of the text's placeholders, so each language has to name
// them in the same order. A surplus value is dropped, and a lacking one leaves its "%s" in the
// result.
QString MessageFormat(TMessageId id, const QStringList &values)
{
    return Build(id, values);
}

// Switches the whole table, which all threads share, so the choice holds for the process and not
// just for this translator object. Texts replaced singly through SetResourceString are overwritten
// as well and have to be set again after a switch.
void TTranslatorInject::SetTranslator(TLanguageInject PLanguage)
{
    // The base must be written first. On a direct change from English to Spanish, the attachment
    // folder would otherwise keep the English "ZUduvuzAttachment", since Spanish has no text for
    // it; this way it becomes "ZUduvuzAnexos". Written last, it would undo the chosen language.
    LanguageDefault();
    // There is no default branch: a value that matches no case simply keeps the Portuguese texts
    // just written, and a compiler can warn when a new language is added to the enum without a
    // case here.
    switch (PLanguage) {
    case TL_English:
        LanguageEnglish();
        break;
    case TL_Espanol:
        LanguageEspanol();
        break;
    case TL_Farsi:
        LanguageFarsi();
        break;
    // Nothing is left to do, because the base is already this language.
    case TL_Portugues_BR:
        break;
    }
}

// Reaches each entry of the table, so the result does not depend on the language that was active
// before.
void TTranslatorInject::LanguageDefault()
{
    WriteSet(*this, PortugueseSet);
}

// Also a complete set, so called by itself it gives the same table as after LanguageDefault.
void TTranslatorInject::LanguageEnglish()
{
    WriteSet(*this, EnglishSet);
}

// Leaves four entries untouched, so the result depends on what the table held before. Called by
// itself after English, it would leave those four in English; SetTranslator avoids this by writing
// the base first.
void TTranslatorInject::LanguageEspanol()
{
    WriteSet(*this, SpanishSet);
}

// Called by itself it leaves whatever language the table holds, so the Portuguese fallback comes
// from SetTranslator and not from here.
void TTranslatorInject::LanguageFarsi()
{
    // No Farsi texts exist; the Portuguese texts written before stay.
}

// Replaces one text for the whole process, from the next message built. The caller keeps ownership
// of the characters: they must be UTF-8 and must stay valid and unchanged while the entry can
// still be read. A replacement for a text with an address clause shows no address unless it
// carries the two marks itself.
void TTranslatorInject::SetResourceString(TMessageId xOldResourceString, const char *xValueChanged)
{
    // An id outside the enum is ignored without a report, which keeps the write inside the array.
    if (xOldResourceString < 0 || xOldResourceString >= TMessageId_Count)
        return;
    // A null text is stored as an empty one, so an entry holds a valid pointer at all times and
    // the message comes out empty.
    Table().Entries[xOldResourceString].store(xValueChanged ? xValueChanged : "");
}

// Takes effect with the next message built, because Build asks for the address each time and keeps
// none. Messages already handed out do not change.
void SetBrowserLibraryAddress(const QString &address)
{
    QMutexLocker locker(&Addresses().Lock);
    // Trimming makes an address of nothing but blanks count as none. Build tests only for an empty
    // string, so without this a blank setting would bring back the dangling connector.
    Addresses().BrowserLibrary = address.trimmed();
}

// Stored apart from the browser library's address, because the two messages point to different
// downloads; setting one leaves the other as it was. It is trimmed for the same reason.
void SetComponentAddress(const QString &address)
{
    QMutexLocker locker(&Addresses().Lock);
    Addresses().Component = address.trimmed();
}

// Empty while no address is set, which Build takes as the sign to leave the clause out.
QString BrowserLibraryAddress()
{
    QMutexLocker locker(&Addresses().Lock);
    // The result is copied before the locker is destroyed, so the copy is made under the lock and
    // the caller's string is not affected by a later change of the address.
    return Addresses().BrowserLibrary;
}

// Hands out a copy made under the same lock as the setter, so a thread building the
// outdated-component message sees either the old address or the new one, never a mixture.
QString ComponentAddress()
{
    QMutexLocker locker(&Addresses().Lock);
    return Addresses().Component;
}
