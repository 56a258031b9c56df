#include "app/uBotDAO.h"

#include "app/funcoes.h"
#include "app/uDiarioEnvios.h"
#include "app/uEstadoCampanha.h"
#include "platform/AppFolders.h"
#include "platform/ApplicationState.h"
#include "platform/DialogService.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TBotDAO *BotDAO = nullptr;

namespace {

void DeclareStrings(TQuery &q, std::initializer_list<std::pair<const char *, int>> fields)
{
    for (const auto &[name, size] : fields)
        q.DeclareField(QString::fromLatin1(name), TFieldType::ftString, size);
}

void DeclareIntegers(TQuery &q, std::initializer_list<const char *> fields)
{
    for (const char *name : fields)
        q.DeclareField(QString::fromLatin1(name), TFieldType::ftInteger);
}

// The Sim and Não explanations must stay in step with finalizaProcessos, where only mrYes goes on
// to end the running copy and every other answer counts as Não.
const QString TextoSegundaCopiaOcupada =
    QStringLiteral("O Talvecast já está aberto e tem um disparo ou uma validação em andamento.\n\n"
                   "Sim: Encerrar o Talvecast em execução (ele para como em \"Sair\").\n"
                   "Não: Deixar e mostrar o que está em execução (esta janela fecha).");

} // namespace

TBotDAO::TBotDAO(QObject *parent, QString iniFileName)
    : QObject(parent), FIniFileName(iniFileName.isEmpty() ? DefaultIniFileName() : std::move(iniFileName))
{
    setObjectName(QStringLiteral("BotDAO"));
    // The first module built becomes the global one; a later one leaves the pointer alone, and the
    // destructor clears it only when it points at the module being destroyed.
    if (!BotDAO)
        BotDAO = this;
    // The connection's values before ERP.INI is read; a bad "PORT" leaves port and user at these.
    con.HostName = QString();
    con.Port = 9056;

    // An empty :situacao lists every status, otherwise only the given letter. The hook below binds
    // :cliente, but :situacao has to be set by the caller before Open.
    qcampanhas = MakeQuery(QStringLiteral("qcampanhas"),
                           {"select * from whatsap_disparo", "where empresa= :cliente",
                            "and case when :situacao = '' then true else status = :situacao end",
                            "order by campanha desc, codigo desc"});
    DeclareIntegers(*qcampanhas, {"codigo", "campanha"});
    qcampanhas->DeclareField(QStringLiteral("data"), TFieldType::ftDate);
    qcampanhas->DeclareField(QStringLiteral("hora"), TFieldType::ftTime);
    DeclareStrings(*qcampanhas, {{"imagem", 300}, {"titulo", 300}});
    qcampanhas->DeclareField(QStringLiteral("texto"), TFieldType::ftMemo);
    DeclareStrings(*qcampanhas, {{"status", 1}, {"uf", 2}});
    DeclareIntegers(*qcampanhas, {"usuario", "empresa", "tipo"});
    DeclareStrings(*qcampanhas, {{"texto_link", 300}, {"lista", 85}});
    DeclareIntegers(*qcampanhas, {"disparador"});
    qcampanhas->BeforeOpen = [this](TQuery &q) { qcampanhasBeforeOpen(q); };

    qconfiguracao =
        MakeQuery(QStringLiteral("qconfiguracao"), {"select * from cliente where codigo = :cliente"});
    DeclareIntegers(*qconfiguracao, {"codigo"});
    DeclareStrings(*qconfiguracao, {{"fantasia", 100},
                                    {"cnpj", 18},
                                    {"usuario", 45},
                                    {"senha", 45},
                                    {"cloudinary_url", 200},
                                    {"cloudinary_apikey", 45},
                                    {"cloudinary_preset", 45}});
    DeclareIntegers(*qconfiguracao, {"disparos_quebra", "disparos_tempo_quebra", "disparos_tempo"});
    DeclareStrings(*qconfiguracao, {{"diretorio_imagem", 100}});
    // An edited row is written back to this table and found by this key, which is what lets the
    // image folder be changed through the query.
    qconfiguracao->UpdateTable = QStringLiteral("cliente");
    qconfiguracao->KeyField = QStringLiteral("codigo");
    qconfiguracao->BeforeOpen = [this](TQuery &q) { qconfiguracaoBeforeOpen(q); };

    // The outer join keeps dispatches that have no media row; their url and nomearquivo come back
    // null.
    qdisparos = MakeQuery(QStringLiteral("qdisparos"),
                          {"select d.codigo, d.titulo, d.texto, midia.url, midia.arquivo as nomearquivo",
                           "from whatsap_disparo d", "left outer join midia on midia.codigo = d.imagem",
                           "where d.campanha = :campanha"});
    DeclareIntegers(*qdisparos, {"codigo"});
    DeclareStrings(*qdisparos, {{"titulo", 300}});
    qdisparos->DeclareField(QStringLiteral("texto"), TFieldType::ftMemo);
    DeclareStrings(*qdisparos, {{"url", 300}, {"nomearquivo", 200}});
    qdisparos->BeforeOpen = [this](TQuery &q) { qdisparosBeforeOpen(q); };

    qdisparo_clientes = MakeQuery(QStringLiteral("qdisparo_clientes"), EstadoSql::DisparoClientes());
    DeclareIntegers(*qdisparo_clientes, {"codigo"});
    DeclareStrings(*qdisparo_clientes, {{"nome", 100}, {"id_whatsap", 50}, {"telefone", 16}});
    DeclareIntegers(*qdisparo_clientes, {"disparo", "contato"});
    qdisparo_clientes->BeforeOpen = [this](TQuery &q) { qdisparo_clientesBeforeOpen(q); };

    // No BeforeOpen hook is set here, so whoever opens this query must first bind whatever
    // parameters its text has. The same goes for qapagaconversa.
    qvalidar = MakeQuery(QStringLiteral("qvalidar"), EstadoSql::Validar());
    DeclareIntegers(*qvalidar, {"codigo"});
    DeclareStrings(*qvalidar, {{"telefone", 16}, {"nome", 100}, {"id_whatsap", 50}});
    DeclareIntegers(*qvalidar, {"disparo"});

    qapagaconversa = MakeQuery(QStringLiteral("qapagaconversa"), EstadoSql::ApagaConversa());
    DeclareIntegers(*qapagaconversa, {"codigo"});
    DeclareStrings(*qapagaconversa, {{"nome", 100}, {"id_whatsap", 50}, {"telefone", 16}, {"enviado", 1}});

    // Scratch queries start without a statement or declared columns; each use of qaux sets its SQL
    // anew.
    qaux = MakeQuery(QStringLiteral("qaux"), {});
    qaux2 = MakeQuery(QStringLiteral("qaux2"), {});

    DataModuleCreate();
}

TBotDAO::~TBotDAO()
{
    InstanceRecord::Unregister();
    if (BotDAO == this)
        BotDAO = nullptr;
}

QString TBotDAO::DefaultIniFileName()
{
    // The file name is appended as it stands, so Config has to end with a separator.
    return AppFolders::Current().Config + QStringLiteral("ERP.INI");
}

std::unique_ptr<TQuery> TBotDAO::MakeQuery(const QString &name, const QStringList &sql)
{
    // The query keeps the address of con. Members are destroyed in reverse order of declaration,
    // so con must stay declared before the queries in the class to outlive them.
    auto q = std::make_unique<TQuery>(&con, name);
    q->SQL = sql;
    return q;
}

void TBotDAO::DataModuleCreate()
{
    _versao = VersaoExe();
    const TErpIni ini(FIniFileName);
    con.Disconnect();
    QString warning;
    try {
        con.Database = ini.Le(TChaveErp::Database);
        con.HostName = ini.Le(TChaveErp::Host);
        const QString port = ini.Le(TChaveErp::Port);
        bool ok = false;
        const int number = port.trimmed().toInt(&ok);
        if (!ok)
            throw Exception(
                QStringLiteral(
                    "PORT=\"%1\" no ERP.INI não é um número de porta (\"Porta\" em \"Configurações\").")
                    .arg(port));
        con.Port = number;
        con.User = ini.Le(TChaveErp::User);
        con.Password = ini.Le(TChaveErp::Password, &warning);
    } catch (const Exception &e) {
        Dialogs::ShowMessage(QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. ") +
                             e.Message());
    }
    ReadLinkSettings(ini);
    if (!warning.isEmpty())
        Dialogs::ShowMessage(warning, QString(), TMsgDlgType::mtWarning);
}

// Encryption and time limits of the link. A value that cannot be read is shown once and then
// refused at every connection attempt, rather than replaced by a setting nobody chose (a mistyped
// "required" must not end up as an unencrypted link).
void TBotDAO::ReadLinkSettings(const TErpIni &ini)
{
    // Errors are collected rather than raised, so that one message names every bad setting.
    QStringList errors;
    const QString tls = ini.Le(TChaveErp::Tls);
    if (!TDbConnection::ParseTls(tls, con.Tls))
        errors << QStringLiteral("TLS=\"%1\" não é válido (use off, preferred ou required).").arg(tls);
    // A relative CA path is taken from the folder of ERP.INI, where such a file is kept.
    con.TlsCaFile = ini.Le(TChaveErp::TlsCa).trimmed();
    // An empty path must stay empty: joined to the folder, it would name the folder itself as the
    // CA file.
    if (!con.TlsCaFile.isEmpty() && QDir::isRelativePath(con.TlsCaFile))
        con.TlsCaFile = QFileInfo(FIniFileName).absoluteDir().filePath(con.TlsCaFile);
    const QString verify = ini.Le(TChaveErp::TlsVerifyHost);
    // Only "1" and "0" are accepted, blanks aside. Another word, such as "yes", leaves the flag as
    // it was and adds an error.
    if (verify.trimmed() == QLatin1String("1"))
        con.TlsVerifyHost = true;
    else if (verify.trimmed() == QLatin1String("0"))
        con.TlsVerifyHost = false;
    else
        errors << QStringLiteral("TLS_VERIFY_HOST=\"%1\" não é válido (use 1 ou 0).").arg(verify);
    const QString timeout = ini.Le(TChaveErp::Timeout);
    bool ok = false;
    const int seconds = timeout.trimmed().toInt(&ok);
    // One setting feeds both limits. 1 and 3600 are accepted; 0, 3601 or a text that is no number
    // leave the earlier limits in place and add an error.
    if (ok && seconds >= 1 && seconds <= 3600)
        con.ReadTimeoutSeconds = con.WriteTimeoutSeconds = seconds;
    else
        errors << QStringLiteral("TIMEOUT=\"%1\" não é válido (segundos, de 1 a 3600).").arg(timeout);
    // Cleared on every load, so that reading a corrected ERP.INI lifts the refusal left by an
    // earlier one.
    con.SettingsError.clear();
    if (!errors.isEmpty()) {
        con.SettingsError =
            QStringLiteral("Configuração da conexão inválida no ERP.INI: ") + errors.join(QLatin1Char(' '));
        Dialogs::ShowMessage(QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. ") +
                             con.SettingsError);
    }
}

int TBotDAO::Executa(const QString &nome, const QString &sql, const QVariantMap &params, qint64 *insertId)
{
    TQuery q(&con, nome);
    q.SQL = QStringList{sql};
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    const int linhas = q.ExecSQL();
    // Read here because the value belongs to this query's execution, and the query is gone once
    // the method returns.
    if (insertId)
        *insertId = q.LastInsertId();
    return linhas;
}

QString TBotDAO::RetornaValor(const QString &sql, const QString &tipo, const QVariantMap &params)
{
    QString result;
    try {
        // qaux may still be open from an earlier use, so it is closed before its statement is
        // replaced.
        qaux->Close();
        qaux->SQL = QStringList{sql};
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            qaux->ParamByName(it.key()).SetValue(it.value());
        // The comparison is exact: a lower-case "e" would take the other branch and open the
        // statement as a query.
        if (tipo == QLatin1String("E")) {
            qaux->ExecSQL();
            result = QStringLiteral("OK");
        } else {
            qaux->Open();
            result = qaux->FieldCount() > 0 ? qaux->Field(0).AsString() : QString();
        }
        qaux->Close();
    } catch (const std::exception &e) {
        // Leaves qaux closed for the next user, since the normal Close was skipped.
        qaux->Close();
        // The program's own Exception carries its text in Message(), other exceptions only in
        // what(). The cast is made on a pointer because it then gives null instead of throwing
        // when the type differs.
        const QString message = dynamic_cast<const Exception *>(&e)
                                    ? static_cast<const Exception &>(e).Message()
                                    : QString::fromUtf8(e.what());
        // The message quotes sql as passed, with the parameter names in it, so a value written
        // straight into sql would show up here.
        throw Exception(QStringLiteral("Erro na execução do SQL: \r \"") + sql + QStringLiteral("\" ") +
                        QStringLiteral("\r") + QStringLiteral(" ERRO: ") + message);
    }
    return result;
}

// Drops the first two characters without checking what they are: "551199" gives "1199", while "55"
// or anything shorter gives an empty string.
QString TBotDAO::retornaFoneTratado(const QString &fone)
{
    return fone.size() <= 2 ? QString() : fone.mid(2);
}

QString TBotDAO::numeroparaemoji(int numero)
{
    // A keycap emoji is three code points: the digit, the variation selector U+FE0F and the
    // enclosing keycap U+20E3. So 3 becomes "3" followed by those two.
    if (numero >= 1 && numero <= 9)
        return QString(QChar(u'0' + numero)) + QChar(0xFE0F) + QChar(0x20E3);
    // Ten has a single code point of its own, too large for one QChar, hence fromUcs4. Numbers
    // outside 1 to 10, zero included, give an empty string.
    if (numero == 10)
        return QString::fromUcs4(U"\U0001F51F");
    return QString();
}

void TBotDAO::RegistrarCatalogo(const QString &arquivo)
{
    // The file is read first: an unreadable file must not leave the database without a catalogue.
    QFile file(arquivo);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo do catálogo \"%1\": %2")
                            .arg(arquivo, file.errorString()));
    const QByteArray bytes = file.readAll();
    QSqlDatabase &db = con.Handle();
    // Both commands or neither: a failed insert keeps the current catalogue.
    db.transaction();
    try {
        qaux->Close();
        // Every row is switched off before the new one goes in as "S", which leaves one active
        // catalogue for MostrarCatalogo to find.
        qaux->SQL = QStringList{QStringLiteral("update catalogo set ativo = \"N\"")};
        qaux->ExecSQL();
        qaux->SQL = QStringList{QStringLiteral(
            "INSERT INTO catalogo (data, catalogo, ativo) VALUES(current_date, :file, \"S\") ")};
        // Bound as bytes, not as text, so that no character conversion alters the file's content.
        qaux->ParamByName(QStringLiteral("file")).SetAsBytes(bytes);
        qaux->ExecSQL();
    } catch (...) {
        db.rollback();
        // A bare throw passes the original exception on with its type and message intact.
        throw;
    }
    // The commit can fail after both commands went through, so its result is checked and raised as
    // an error.
    if (!db.commit())
        throw EDatabaseError(QStringLiteral("Não foi possível gravar o catálogo."));
}

// Without an active catalogue the caller still gets an open buffer, only an empty one, so it has
// to look at the size and not for null.
std::unique_ptr<QBuffer> TBotDAO::MostrarCatalogo()
{
    auto stream = std::make_unique<QBuffer>();
    qaux->Close();
    qaux->SQL = QStringList{QStringLiteral("SELECT catalogo FROM catalogo WHERE ativo = \"S\"")};
    try {
        qaux->Open();
        if (!qaux->IsEmpty())
            stream->setData(qaux->FieldByName(QStringLiteral("catalogo")).AsBytes());
    } catch (...) {
        qaux->Close();
        throw;
    }
    qaux->Close();
    // The buffer is opened only now because QBuffer ignores setData while it is open.
    stream->open(QIODevice::ReadOnly);
    stream->seek(0);
    return stream;
}

void TBotDAO::finalizaProcessos()
{
    try {
        // A copy in the middle of a dispatch or a validation is ended only when the operator says
        // so; otherwise it comes to the front and this start gives way.
        InstanceRecord::TInstance outra;
        // The checks run from left to right and stop at the first that fails: the operator is
        // asked only when another recorded copy is running and answers that it is busy. An idle
        // copy is ended without a question.
        if (InstanceRecord::Read(&outra) && InstanceRecord::IsRunningOtherInstance(outra) &&
            InstanceChannel::AskState() == InstanceChannel::TState::Busy &&
            Dialogs::MessageDlg(TextoSegundaCopiaOcupada, TMsgDlgType::mtConfirmation, mbYes | mbNo) !=
                mrYes) {
            // This path returns before Register, so the copy that keeps running also remains the
            // recorded one.
            InstanceChannel::AskShow();
            PostApplicationEnd();
            return;
        }
        // Must come before Register: it works from the stored record, which has to name the
        // earlier copy and not this one.
        InstanceRecord::EndRecordedInstance();
        InstanceRecord::Register();
    } catch (...) {
        // Best effort by design: a failure here must never stop the program.
    }
}

QString TBotDAO::SenhaADM(QString *warning) const
{
    // Read through a new TErpIni at each call; the pass code is not kept in this module.
    return TErpIni(FIniFileName).Le(TChaveErp::SenhaAdm, warning);
}

void TBotDAO::qcampanhasBeforeOpen(TQuery &query)
{
    query.ParamByName(QStringLiteral("cliente")).SetAsInteger(codigo_cliente);
}

void TBotDAO::qconfiguracaoBeforeOpen(TQuery &query)
{
    query.ParamByName(QStringLiteral("cliente")).SetAsInteger(codigo_cliente);
}

void TBotDAO::qdisparosBeforeOpen(TQuery &query)
{
    // The running dispatch wins over the chosen campaign: with disparo_em_curso at 7 and
    // disparo_atual at 9, campaign 7 is bound.
    query.ParamByName(QStringLiteral("campanha")).SetAsInteger(CampanhaDasConsultas());
}

void TBotDAO::qdisparo_clientesBeforeOpen(TQuery &query)
{
    // The pending list leaves out what the send journal holds, so the journal must exist.
    TDiarioEnvios(*this).Prepara();
    query.ParamByName(QStringLiteral("campanha")).SetAsInteger(CampanhaDasConsultas());
}

QString TBotDAO::PrefixoLinkVendedor() const
{
    return TErpIni(FIniFileName).Le(TChaveErp::LinkWhatsapp).trimmed();
}

int TBotDAO::TempoRespostaValidacao() const
{
    // Zero or a negative number would leave no time for an answer, so either is replaced by the
    // setting's default.
    const int segundos = TErpIni(FIniFileName).LeInteiro(TChaveErp::TempoValidacao);
    return segundos > 0 ? segundos : DefinicaoErp(TChaveErp::TempoValidacao).PadraoInteiro();
}
