#include "app/uErpIni.h"

namespace {

constexpr QLatin1String Erp("BRUNDELIX");
constexpr QLatin1String Demo("Demo");
constexpr QLatin1String Nada("");

} // namespace

const std::vector<TDefinicaoErp> &DefinicoesErp()
{
    // Defaults are what existing installations were set up against. The settings page alone shows
    // "brundelix" for a missing DATABASE, while the link has always used "chatbot"; operators know
    // both, so both are kept.
    static const std::vector<TDefinicaoErp> tabela{
        {TChaveErp::Host, Erp, QLatin1String("HOST"), QLatin1String("LOCALHOST"), false, Nada},
        {TChaveErp::Port, Erp, QLatin1String("PORT"), QLatin1String("3306"), false, Nada},
        {TChaveErp::Database, Erp, QLatin1String("DATABASE"), QLatin1String("chatbot"), false,
         QLatin1String("brundelix")},
        {TChaveErp::User, Erp, QLatin1String("USER"), Nada, false, Nada},
        {TChaveErp::Password, Erp, QLatin1String("PASSWORD"), Nada, true, Nada},
        {TChaveErp::Tls, Erp, QLatin1String("TLS"), QLatin1String("preferred"), false, Nada},
        {TChaveErp::TlsCa, Erp, QLatin1String("TLS_CA"), Nada, false, Nada},
        {TChaveErp::TlsVerifyHost, Erp, QLatin1String("TLS_VERIFY_HOST"), QLatin1String("1"), false, Nada},
        {TChaveErp::Timeout, Erp, QLatin1String("TIMEOUT"), QLatin1String("30"), false, Nada},
        {TChaveErp::Login, Erp, QLatin1String("LOGIN"), Nada, false, Nada},
        {TChaveErp::PasswordLogin, Erp, QLatin1String("PASSWORDLOGIN"), Nada, true, Nada},
        {TChaveErp::SenhaAdm, Erp, QLatin1String("SENHAADM"), Nada, true, Nada},
        {TChaveErp::LinkWhatsapp, Erp, QLatin1String("LINKWHATSAPP"), Nada, false, Nada},
        {TChaveErp::TempoValidacao, Erp, QLatin1String("TEMPOVALIDACAO"), QLatin1String("60"), false, Nada},
        {TChaveErp::DiasLogOperador, Erp, QLatin1String("DIASLOGOPERADOR"), QLatin1String("30"), false, Nada},
        {TChaveErp::ModoDesenvolvedor, Erp, QLatin1String("MODODESENVOLVEDOR"), Nada, false, Nada},
        {TChaveErp::VariosRemetentes, Erp, QLatin1String("VARIOSREMETENTES"), QLatin1String("1"), false,
         Nada},
        {TChaveErp::DemoPort, Demo, QLatin1String("Port"), Nada, false, Nada},
        {TChaveErp::DemoDatabase, Demo, QLatin1String("Database"), Nada, false, Nada},
        {TChaveErp::DemoLoginHint, Demo, QLatin1String("LoginHint"), Nada, false, Nada},
    };
    return tabela;
}

// A row out of place would give a key its neighbour's name and default. A key beyond the last row
// makes at() throw.
const TDefinicaoErp &DefinicaoErp(TChaveErp chave)
{
    // The table is in the order of the enumeration (checked by its test).
    return DefinicoesErp().at(static_cast<std::size_t>(chave));
}

// The same store serves Le and Grava, so what one protects the other can decrypt.
TErpIni::TErpIni(QString fileName, TSecretStore store) : FIni(std::move(fileName)), FStore(std::move(store))
{}

// For a secret, Padrao is not consulted, and aviso is used only on that path.
QString TErpIni::Le(TChaveErp chave, QString *aviso) const
{
    const TDefinicaoErp &d = DefinicaoErp(chave);
    if (d.Secreta)
        return ReadProtectedString(FIni, d.Secao, d.Nome, aviso, FStore);
    return FIni.ReadString(d.Secao, d.Nome, d.Padrao);
}

// The default is the table's text turned into a number: TIMEOUT falls back to 30, while a default
// that is not numeric, such as that of TLS, gives 0. Secrets are not decrypted here, so this suits
// plain keys only.
int TErpIni::LeInteiro(TChaveErp chave) const
{
    const TDefinicaoErp &d = DefinicaoErp(chave);
    return FIni.ReadInteger(d.Secao, d.Nome, d.PadraoInteiro());
}

// The page's own default applies only to a plain key that has one. TIMEOUT has none, so an absent
// TIMEOUT goes through Le and shows 30.
QString TErpIni::LeNaTela(TChaveErp chave, QString *aviso) const
{
    const TDefinicaoErp &d = DefinicaoErp(chave);
    if (d.NaTela.isEmpty() || d.Secreta)
        return Le(chave, aviso);
    return FIni.ReadString(d.Secao, d.Nome, d.NaTela);
}

// For a secret this is the protected text, not the password itself.
QString TErpIni::LeGravado(TChaveErp chave) const
{
    const TDefinicaoErp &d = DefinicaoErp(chave);
    return FIni.ReadString(d.Secao, d.Nome, QString());
}

bool TErpIni::Existe(TChaveErp chave) const
{
    const TDefinicaoErp &d = DefinicaoErp(chave);
    return FIni.ValueExists(d.Secao, d.Nome);
}

void TErpIni::Grava(const QList<QPair<TChaveErp, QString>> &valores)
{
    QStringList gravados;
    gravados.reserve(valores.size());
    for (const auto &[chave, valor] : valores)
        gravados << (DefinicaoErp(chave).Secreta ? FStore.Protect(valor) : valor);
    // gravados runs parallel to valores, so index i pairs each key with its prepared text. If a
    // key is listed twice, the later value is written last.
    for (qsizetype i = 0; i < valores.size(); ++i) {
        const TDefinicaoErp &d = DefinicaoErp(valores.at(i).first);
        FIni.WriteString(d.Secao, d.Nome, gravados.at(i));
    }
}
