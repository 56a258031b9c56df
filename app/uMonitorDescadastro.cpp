#include "app/uMonitorDescadastro.h"

#include "app/funcoes.h"
#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "engine/uZUduvuz.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "protocol/uZUduvuz.ChatId.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.Diversos.h"

#include <QDateTime>
#include <QScopeGuard>

namespace {

// Only a typed text counts: the body of a picture or an audio is its data, not words.
bool Texto(const TMessagesClass &m)
{
    return m.type().isEmpty() || m.type() == QLatin1String("chat");
}

bool DaPropriaConta(const TMessagesClass &m)
{
    return m.fromMe() || (m.sender() && m.sender()->fromMe());
}

QString ChaveMensagem(const QString &chatId, const TMessagesClass &m)
{
    return m.id().isEmpty() ? chatId + QLatin1Char('_') + QString::number(qint64(m.t())) : m.id();
}

} // namespace

QString TextoConfirmacaoParaEnvio(const QString &texto)
{
    QString t = texto.trimmed();
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

TMonitorDescadastro::TMonitorDescadastro(ZUduvuz &Inject, TBotDAO &Dao, TDiarioEnvios &Diario,
                                         std::function<void(const QString &)> Log)
    : FInject(Inject), FDao(Dao), FDiario(Diario), FRegistro(Dao), FLog(std::move(Log))
{}

void TMonitorDescadastro::Linha(const QString &texto)
{
    if (FLog)
        FLog(Agora() + QStringLiteral(" - ") + texto);
}

const TConfigDescadastro &TMonitorDescadastro::Config(int cliente)
{
    if (FConfigCliente != cliente || !FConfigLida.isValid() || FConfigLida.elapsed() > ValidadeConfigMs) {
        FConfig = FRegistro.LeConfig(cliente);
        FConfigCliente = cliente;
        FConfigLida.start();
    }
    return FConfig;
}

void TMonitorDescadastro::RecebeNaoLidas(const TChatList *Chats)
{
    if (!Chats || Chats->result().empty())
        return;
    // A database call waits with events running, and the next report may arrive meanwhile: it
    // brings the same chats again later, since they stay unread until they are handled.
    if (FEmCurso)
        return;
    FEmCurso = true;
    const auto fim = qScopeGuard([this] { FEmCurso = false; });

    bool algumTexto = false;
    for (const std::unique_ptr<TChatClass> &chat : Chats->result())
        if (chat && !chat->isGroup())
            for (const auto &m : chat->messages())
                algumTexto = algumTexto || (m && !DaPropriaConta(*m) && Texto(*m));
    if (!algumTexto)
        return;

    // Before a login there is no customer to read the words of (nor perhaps a database yet): the
    // default words tell the operator that an answer waits for the login.
    QStringList palavras = PalavrasDescadastroPadrao();
    try {
        if (FDao.codigo_cliente > 0) {
            FDiario.Prepara();
            palavras = Config(FDao.codigo_cliente).Palavras;
        }
    } catch (const std::exception &e) {
        if (!FAvisadas.contains(QStringLiteral("config"))) {
            FAvisadas.insert(QStringLiteral("config"));
            Linha(QStringLiteral("Não foi possível ler as palavras de descadastro: ") + MensagemDe(e) +
                  QStringLiteral(" As mensagens recebidas serão verificadas de novo."));
        }
        return;
    }
    FAvisadas.remove(QStringLiteral("config"));
    for (const std::unique_ptr<TChatClass> &chat : Chats->result())
        if (chat && !chat->isGroup() && chat->id().trimmed().endsWith(ContactIdSuffix))
            TrataConversa(*chat, palavras);
}

void TMonitorDescadastro::TrataConversa(const TChatClass &chat, const QStringList &palavras)
{
    const QString chatId = chat.id().trimmed();
    for (const std::unique_ptr<TMessagesClass> &ptr : chat.messages()) {
        if (!ptr || DaPropriaConta(*ptr) || !Texto(*ptr) || !PedeDescadastro(ptr->body(), palavras))
            continue;
        const TMessagesClass &m = *ptr;
        const QString chave = ChaveMensagem(chatId, m);
        if (FTratadas.contains(chave))
            return;
        const QString numero = TrazApenasNumeros(chatId.section(QLatin1Char('@'), 0, 0));
        if (FDao.codigo_cliente <= 0) {
            // Left unread: it is recorded once somebody logs in.
            if (!FAvisadas.contains(chave)) {
                FAvisadas.insert(chave);
                Linha(QStringLiteral("%1 pediu para não receber mais mensagens (\"%2\"), mas nenhuma empresa "
                                     "está logada: o descadastro será gravado depois do login.")
                          .arg(numero, m.body().trimmed()));
            }
            return;
        }
        const QString nome = m.sender() ? (m.sender()->pushname().isEmpty() ? m.sender()->formattedName()
                                                                            : m.sender()->pushname())
                                        : QString();
        qint64 codigo = 0;
        bool reservada = false;
        try {
            codigo = FRegistro.Registra(FDao.codigo_cliente, chatId, nome, m.body(), chave);
            reservada = FRegistro.ReservaConfirmacao(codigo);
        } catch (const std::exception &e) {
            if (!FAvisadas.contains(chave)) {
                FAvisadas.insert(chave);
                Linha(QStringLiteral("O descadastro de %1 não pôde ser gravado: ").arg(numero) +
                      MensagemDe(e) +
                      QStringLiteral(" A mensagem fica sem ler e será gravada na próxima verificação."));
            }
            return;
        }
        FTratadas.insert(chave);
        FAvisadas.remove(chave);
        if (reservada) {
            Linha(QStringLiteral("Descadastro: %1 (%2) pediu para não receber mais mensagens (\"%3\"). "
                                 "Nenhum disparo enviará mais a este número.")
                      .arg(nome.isEmpty() ? numero : nome, numero, m.body().trimmed()));
            Confirma(codigo, chatId);
        } else {
            // Recorded before (an earlier report, another program, a number already opted out): the
            // chat is only marked read so that it is not reported again.
            FInject.ReadMessages(chatId);
        }
        return;
    }
}

void TMonitorDescadastro::Confirma(qint64 codigo, const QString &chatId)
{
    QString motivo;
    const quint64 antes = FInject.AcceptedSends();
    try {
        // The send marks the chat read first.
        FInject.Send(chatId, TextoConfirmacaoParaEnvio(FConfig.Confirmacao), QString());
        if (FInject.AcceptedSends() == antes)
            motivo = QStringLiteral("o WhatsApp não aceitou o envio (sessão encerrada?).");
        else
            FConfirmacoes << FInject.AcceptedSends();
    } catch (const std::exception &e) {
        motivo = MensagemDe(e);
    }
    try {
        if (motivo.isEmpty())
            FRegistro.ConfirmacaoEnviada(codigo);
        else
            FRegistro.ConfirmacaoFalhou(codigo, motivo);
    } catch (const std::exception &e) {
        // The confirmation stays taken: it is never sent a second time.
        Linha(QStringLiteral("A situação da confirmação do descadastro não foi gravada: ") + MensagemDe(e));
    }
    if (!motivo.isEmpty()) {
        Linha(QStringLiteral("A confirmação do descadastro não foi enviada: ") + motivo);
        FInject.ReadMessages(chatId);
    }
}

int TMonitorDescadastro::ConfirmacoesNoEngine()
{
    const QList<quint64> pendentes = FInject.PendingSendTokens();
    FConfirmacoes.removeIf([&pendentes](quint64 token) { return !pendentes.contains(token); });
    return int(FConfirmacoes.size());
}

void TMonitorDescadastro::AguardaConfirmacoes(int esperaMs)
{
    QElapsedTimer t;
    t.start();
    while (ConfirmacoesNoEngine() > 0 && t.elapsed() < esperaMs)
        WaitProcessingEvents(50);
}
