#include "app/uConfiguracaoControle.h"

#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "app/uDisparo.h"
#include "app/uErpIni.h"
#include "app/uEstadoCampanha.h"
#include "app/uRegistroGovernador.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

TConfiguracaoControle::TConfiguracaoControle(TBotDAO &Dao) : FDao(Dao) {}

QString TConfiguracaoControle::LoginLembrado() const
{
    return TErpIni(FDao.IniFileName()).Le(TChaveErp::Login);
}

QString TConfiguracaoControle::SenhaLembrada(QString *aviso) const
{
    return TErpIni(FDao.IniFileName()).Le(TChaveErp::PasswordLogin, aviso);
}

bool TConfiguracaoControle::Login(const QString &usuario, const QString &senha)
{
    TQuery &qaux = *FDao.qaux;
    qaux.Close();
    // The server hashes the typed password, so the senha column is compared as an MD5 text.
    qaux.SQL = QStringList{
        QStringLiteral("select codigo from cliente where usuario = :login and senha = md5(:senha)")};
    qaux.ParamByName(QStringLiteral("login")).SetAsString(usuario);
    qaux.ParamByName(QStringLiteral("senha")).SetAsString(senha);
    try {
        qaux.Open();
    } catch (...) {
        qaux.Close();
        qaux.ParamByName(QStringLiteral("senha")).Clear();
        throw;
    }
    // The typed password is not kept in the scratch query once it has been used.
    qaux.ParamByName(QStringLiteral("senha")).Clear();
    if (qaux.IsEmpty()) {
        // A failed attempt leaves codigo_cliente and the remembered login as they were.
        qaux.Close();
        return false;
    }
    // Taken before qaux closes, and before qconfiguracao opens, whose hook binds this number.
    FDao.codigo_cliente = qaux.Field(0).AsInteger();
    qaux.Close();
    FDao.qconfiguracao->Close();
    FDao.qconfiguracao->Open();
    TErpIni(FDao.IniFileName()).Grava({{TChaveErp::Login, usuario}, {TChaveErp::PasswordLogin, senha}});
    return true;
}

bool TConfiguracaoControle::BancoConfigurado() const
{
    // Only the user name decides; one made of blanks counts as not configured.
    return !TErpIni(FDao.IniFileName()).Le(TChaveErp::User).trimmed().isEmpty();
}

TConexaoErp TConfiguracaoControle::LeConexao(QStringList *avisos) const
{
    const TErpIni ini(FDao.IniFileName());
    TConexaoErp c;
    c.Host = ini.LeNaTela(TChaveErp::Host);
    c.Port = ini.LeNaTela(TChaveErp::Port);
    c.Database = ini.LeNaTela(TChaveErp::Database);
    c.User = ini.LeNaTela(TChaveErp::User);
    // Each password has its own warning text, so that the second read cannot replace what the
    // first reported.
    QString aviso, avisoAdm;
    c.Password = ini.LeNaTela(TChaveErp::Password, &aviso);
    c.SenhaAdm = ini.LeNaTela(TChaveErp::SenhaAdm, &avisoAdm);
    if (avisos) {
        for (const QString &a : {aviso, avisoAdm})
            if (!a.isEmpty())
                *avisos << a;
    }
    return c;
}

void TConfiguracaoControle::GravaConexao(const TConexaoErp &conexao)
{
    TErpIni(FDao.IniFileName())
        .Grava({{TChaveErp::Host, conexao.Host},
                {TChaveErp::Port, conexao.Port},
                {TChaveErp::Database, conexao.Database},
                {TChaveErp::User, conexao.User},
                {TChaveErp::Password, conexao.Password},
                {TChaveErp::SenhaAdm, conexao.SenhaAdm}});
}

bool TConfiguracaoControle::Logado() const
{
    return FDao.codigo_cliente > 0;
}

void TConfiguracaoControle::CarregaCampanhas(int filtro)
{
    TQuery &q = *FDao.qcampanhas;
    q.Close();
    // Set while the query is closed, as the value counts only at the next Open. An empty letter
    // lists all campaigns.
    q.ParamByName(QStringLiteral("situacao")).SetAsString(LetraFiltroCampanhas(filtro));
    q.Open();
}

TConfiguracaoControle::TEscolha TConfiguracaoControle::EscolheCampanha(int linha)
{
    TQuery &q = *FDao.qcampanhas;
    // Returning here keeps the earlier choice, unlike a refused campaign, which clears it.
    if (!q.Active() || q.IsEmpty() || linha < 0 || linha >= q.RecordCount())
        return TEscolha::SemLinha;
    // Rows count from 0 and records from 1, so row 0 is record 1.
    q.SetRecNo(linha + 1);
    const QString status = q.FieldByName(QStringLiteral("status")).AsString();
    if (CampanhaRecusada(StatusDaLetra(status))) {
        // Without this reset, the previously chosen campaign would stay selected behind the
        // refusal.
        FDao.disparo_atual = 0;
        return TEscolha::Recusada;
    }
    FDao.disparo_atual = q.FieldByName(QStringLiteral("campanha")).AsInteger();
    return TEscolha::Aceita;
}

int TConfiguracaoControle::CampanhaEscolhida() const
{
    return FDao.disparo_atual;
}

bool TConfiguracaoControle::TemConfiguracao() const
{
    return FDao.qconfiguracao->Active() && !FDao.qconfiguracao->IsEmpty();
}

QString TConfiguracaoControle::DiretorioImagem() const
{
    return TemConfiguracao() ? FDao.qconfiguracao->FieldByName(QStringLiteral("diretorio_imagem")).AsString()
                             : QString();
}

void TConfiguracaoControle::VinculaDiretorio(const QString &arquivoEscolhido)
{
    TQuery &q = *FDao.qconfiguracao;
    // Only the folder of the chosen file is kept: on Windows "C:/fotos/a.jpg" becomes "C:\fotos\".
    // A root folder already ends in a separator and gets no second one.
    QString pasta = QDir::toNativeSeparators(QFileInfo(arquivoEscolhido).absolutePath());
    if (!pasta.endsWith(QDir::separator()))
        pasta += QDir::separator();
    try {
        q.Edit();
        q.FieldByName(QStringLiteral("diretorio_imagem")).SetAsString(pasta);
        q.Post();
    } catch (...) {
        // Drops the unsaved folder, so the query does not stay in edit mode showing a value the
        // database never took.
        q.Cancel();
        throw;
    }
}

TRegistroDescadastro TConfiguracaoControle::PreparaDescadastro()
{
    if (!Logado())
        throw Exception(QStringLiteral("Você precisa logar para ver ou mudar o descadastro."));
    TDiarioEnvios(FDao).Prepara();
    return TRegistroDescadastro(FDao);
}

TConfigDescadastro TConfiguracaoControle::ConfigDescadastro()
{
    return PreparaDescadastro().LeConfig(FDao.codigo_cliente);
}

void TConfiguracaoControle::GravaConfigDescadastro(const QString &palavras, const QString &confirmacao)
{
    TConfigDescadastro c;
    c.Palavras = LePalavrasDescadastro(palavras);
    c.Confirmacao = confirmacao.trimmed();
    PreparaDescadastro().GravaConfig(FDao.codigo_cliente, c, Operador());
}

QList<TDescadastro> TConfiguracaoControle::Descadastros()
{
    return PreparaDescadastro().Lista(FDao.codigo_cliente);
}

bool TConfiguracaoControle::ReativaDescadastro(qint64 codigo)
{
    return PreparaDescadastro().Reativa(codigo, FDao.codigo_cliente, Operador());
}

QString TConfiguracaoControle::Operador() const
{
    QString login;
    if (FDao.qconfiguracao->Active() && !FDao.qconfiguracao->IsEmpty())
        login = FDao.qconfiguracao->FieldByName(QStringLiteral("usuario")).AsString();
    if (login.isEmpty())
        login = LoginLembrado();
    const QString usuario = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return QStringLiteral("%1 (%2@%3)").arg(login, usuario, QSysInfo::machineHostName());
}

TTextoGovernador TConfiguracaoControle::LeGovernador()
{
    if (!Logado())
        return TextoDoGovernador(TConfigGovernador());
    TDiarioEnvios(FDao).Prepara();
    bool existe = false;
    const TConfigGovernador config = TRegistroGovernador(FDao).Le(FDao.codigo_cliente, &existe);
    if (existe)
        return TextoDoGovernador(config);
    TRitmoDisparo ritmo;
    QString erro;
    LerRitmo(*FDao.qconfiguracao, ritmo, &erro);
    return TextoDoGovernador(GovernadorRecomendado(ritmo));
}

bool TConfiguracaoControle::GravaGovernador(const TTextoGovernador &texto, QString *erro)
{
    TConfigGovernador config;
    if (!LeTextoGovernador(texto, &config, erro))
        return false;
    TRitmoDisparo ritmo;
    // The jitter is checked against the wait as the grid shows it, an edit not yet posted included.
    if (!LerRitmo(*FDao.qconfiguracao, ritmo, erro))
        return false;
    TDiarioEnvios(FDao).Prepara();
    return TRegistroGovernador(FDao).Grava(FDao.codigo_cliente, config, ritmo, erro);
}
