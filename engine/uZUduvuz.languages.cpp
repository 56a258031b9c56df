/*
 * Turns a message id into the text shown to the user. The texts are written as id and text pairs,
 * and the first lookup spreads them into an array indexed by id, which stays in place for the rest
 * of the run. Each lookup checks the id against the array's bounds and decodes the stored UTF-8
 * into a new QString. No setup call is needed before the first lookup, and an id without a text
 * gives an empty string, not an error.
 */
#include "engine/uZUduvuz.languages.h"

#include <array>

namespace {

// One row of a language set. The row carries its own id, so the rows may stand in any order and
// need not follow the enumeration; the position in the set has no meaning.
struct TMessagePair {
    // Used unchecked as an array index when the table is filled, so it must be at least 0 and
    // below TMessageId_Count.
    TMessageId Id;
    // Only the pointer is copied into the table, so the text must live as long as the program, as
    // a string literal does. A trailing space is part of the text where a caller appends a value:
    // the memory hint joins Text_Memory_Used and "12 Mb" with nothing in between.
    const char *Text; // UTF-8
};

// Portuguese (Brazil): the texts every entry holds at program start.
const TMessagePair PortugueseSet[] = {
    {Text_ConfigCEF_AfterInit, "Não é possível realizar essa operação após a inicialização do componente"},
    {Text_ConfigCEF_ConnectError, "Erro ao conectar com componente"},
    {Text_Console_BrowserCreateError, "Erro ao criar browser no CEF"},
    {Text_Console_NotConnected, "Você não está conectado ao Servidor de serviço"},
    {Text_Console_ScriptNotLoaded, "Console ainda não obteve os comandos de INJECT JS"},
    {Text_ConfigCEF_VersionIncompatible, "Sua versão do CEF4 não é compatível, por favor, atualize suas biblioteca em "},
    {Text_Config_LowBatteryRange, "O valor deve estar entre 5 e 90"},
    {Text_Inject_AfterInit, "Não é possível realizar essa operação após a inicialização do componente"},
    {Text_InjectJS_ComponentOutdated, "Sua versão do componente ZUduvuz não é compatível com o novo JavaScript, por favor, atualize suas biblioteca em "},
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
    {Text_Console_GlobalCEFMissing, ""},
    {Text_Inject_ClosingApplication, "Aguarde... Finalizando aplicação"},
    {Text_UnknownError, "Erro Desconhecido"},
    {Text_Console_Caption, "Componente ZUduvuz Brasil"},
    {Text_Inject_Initializing, "Aguarde.. Inicializando comunicação"},
    {Text_Console_UnknownClass, "Classe Desconhecida"},
    {Text_Download_SslLibrariesMissing, "Seu computador não possui as DLLs \"libeay32.dll\" e \"ssleay32.dll\". Para continuar coloque as DLL na pasta system ou dentro do diretório da aplicação."},
    {Text_Contacts_ExportedOn, "Exportado do Componente ZUduvuz em"},
    {Text_Contact_Muted, "Contato Silenciado"},
    {Text_CapturedOn, "Capturado em:"},
    {Text_Inject_PreviousSessionClosing, "A sessão anterior ainda está sendo finalizada, tente novamente mais tarde"},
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
    {Text_Inject_GlobalCEFAppMissing, ""},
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
};

// Returns the one shared array by reference, so a write through it would change what every later
// lookup reads. No lock guards the entries after they are built.
std::array<const char *, TMessageId_Count> &Table()
{
    // Built on the first call, not at program start, so a lookup made while another file's globals
    // are being constructed still finds a filled table. The language lets one thread run the
    // initializer while others wait for it.
    static std::array<const char *, TMessageId_Count> table = [] {
        // The empty braces set every entry to null, so an id that no row names holds a null
        // pointer instead of an indeterminate one.
        std::array<const char *, TMessageId_Count> t{};
        // If two rows had the same id, the later one would win without any notice.
        for (const auto &pair : PortugueseSet)
            t[pair.Id] = pair.Text;
        return t;
    }();
    return table;
}

} // namespace

// Placeholders such as %s come back as they are written; filling them in is left to the caller.
// The result owns its characters, so changing it does not touch the table.
QString MessageText(TMessageId id)
{
    // The array's own indexing checks nothing, so both ends are tested here. TMessageId_Count
    // itself is refused, since the last valid index is one below it.
    if (id < 0 || id >= TMessageId_Count)
        return {};
    // fromUtf8 turns a null pointer into a null QString, so an entry without a text needs no test
    // of its own.
    return QString::fromUtf8(Table()[id]);
}
