#include "app/uConfiguracaoControle.h"

#include "app/uBotDAO.h"
#include "app/uEstadoCampanha.h"
#include "platform/SecretStore.h"
#include "platform/TIniFile.h"

#include <QDir>
#include <QFileInfo>

TConfiguracaoControle::TConfiguracaoControle(TBotDAO &Dao) : FDao(Dao) {}

QString TConfiguracaoControle::LoginLembrado() const
{
    return TIniFile(FDao.IniFileName()).ReadString(ErpSection, QStringLiteral("LOGIN"), QString());
}

QString TConfiguracaoControle::SenhaLembrada(QString *aviso) const
{
    return ReadProtectedString(TIniFile(FDao.IniFileName()), ErpSection, QStringLiteral("PASSWORDLOGIN"),
                               aviso);
}

bool TConfiguracaoControle::Login(const QString &usuario, const QString &senha)
{
    TQuery &qaux = *FDao.qaux;
    qaux.Close();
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
        qaux.Close();
        return false;
    }
    FDao.codigo_cliente = qaux.Field(0).AsInteger();
    qaux.Close();
    FDao.qconfiguracao->Close();
    FDao.qconfiguracao->Open();
    TIniFile ini(FDao.IniFileName());
    const QString protegida = TSecretStore().Protect(senha);
    ini.WriteString(ErpSection, QStringLiteral("LOGIN"), usuario);
    ini.WriteString(ErpSection, QStringLiteral("PASSWORDLOGIN"), protegida);
    return true;
}

bool TConfiguracaoControle::BancoConfigurado() const
{
    return !TIniFile(FDao.IniFileName())
                .ReadString(ErpSection, QStringLiteral("USER"), QString())
                .trimmed()
                .isEmpty();
}

TConexaoErp TConfiguracaoControle::LeConexao(QStringList *avisos) const
{
    const TIniFile ini(FDao.IniFileName());
    TConexaoErp c;
    c.Host = ini.ReadString(ErpSection, QStringLiteral("HOST"), QStringLiteral("LOCALHOST"));
    c.Port = ini.ReadString(ErpSection, QStringLiteral("PORT"), QStringLiteral("3306"));
    // The settings page has always shown this name when the key is absent, while the connection
    // itself falls back to "chatbot"; operators know the page's value, so both are kept.
    c.Database = ini.ReadString(ErpSection, QStringLiteral("DATABASE"), QStringLiteral("brundelix"));
    c.User = ini.ReadString(ErpSection, QStringLiteral("USER"), QString());
    QString aviso, avisoAdm;
    c.Password = ReadProtectedString(ini, ErpSection, QStringLiteral("PASSWORD"), &aviso);
    c.SenhaAdm = ReadProtectedString(ini, ErpSection, QStringLiteral("SENHAADM"), &avisoAdm);
    if (avisos) {
        for (const QString &a : {aviso, avisoAdm})
            if (!a.isEmpty())
                *avisos << a;
    }
    return c;
}

void TConfiguracaoControle::GravaConexao(const TConexaoErp &conexao)
{
    const TSecretStore store;
    const QString senha = store.Protect(conexao.Password);
    const QString senhaAdm = store.Protect(conexao.SenhaAdm);
    TIniFile ini(FDao.IniFileName());
    ini.WriteString(ErpSection, QStringLiteral("HOST"), conexao.Host);
    ini.WriteString(ErpSection, QStringLiteral("PORT"), conexao.Port);
    ini.WriteString(ErpSection, QStringLiteral("DATABASE"), conexao.Database);
    ini.WriteString(ErpSection, QStringLiteral("USER"), conexao.User);
    ini.WriteString(ErpSection, QStringLiteral("PASSWORD"), senha);
    ini.WriteString(ErpSection, QStringLiteral("SENHAADM"), senhaAdm);
}

bool TConfiguracaoControle::Logado() const
{
    return FDao.codigo_cliente > 0;
}

void TConfiguracaoControle::CarregaCampanhas(int filtro)
{
    TQuery &q = *FDao.qcampanhas;
    q.Close();
    q.ParamByName(QStringLiteral("situacao")).SetAsString(LetraFiltroCampanhas(filtro));
    q.Open();
}

TConfiguracaoControle::TEscolha TConfiguracaoControle::EscolheCampanha(int linha)
{
    TQuery &q = *FDao.qcampanhas;
    if (!q.Active() || q.IsEmpty() || linha < 0 || linha >= q.RecordCount())
        return TEscolha::SemLinha;
    q.SetRecNo(linha + 1);
    const QString status = q.FieldByName(QStringLiteral("status")).AsString();
    if (CampanhaRecusada(StatusDaLetra(status))) {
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
    QString pasta = QDir::toNativeSeparators(QFileInfo(arquivoEscolhido).absolutePath());
    if (!pasta.endsWith(QDir::separator()))
        pasta += QDir::separator();
    try {
        q.Edit();
        q.FieldByName(QStringLiteral("diretorio_imagem")).SetAsString(pasta);
        q.Post();
    } catch (...) {
        q.Cancel();
        throw;
    }
}
