#include "app/uValidacao.h"

#include "app/funcoes.h"
#include "app/uBotDAO.h"
#include "app/uEstadoCampanha.h"
#include "app/uPainelPrincipal.h"
#include "engine/uZUduvuz.h"
#include "platform/ApplicationState.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "protocol/uZUduvuz.ChatId.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.Diversos.h"

#include <QDateTime>
#include <QElapsedTimer>

// Compares match keys, not the raw texts. An empty key matches nothing, so two ids that both yield
// no key are not taken for the same number.
bool MesmoNumero(const QString &pedido, const QString &resposta)
{
    const QString a = ChatIdMatchKey(pedido);
    return !a.isEmpty() && a == ChatIdMatchKey(resposta);
}

TValidacao::TValidacao(TPainelPrincipal &Painel, ZUduvuz &Inject, TBotDAO &Dao, const bool &Pausar)
    : FPainel(Painel), FInject(Inject), FDao(Dao), FPausar(Pausar)
{}

void TValidacao::Linha(const QString &texto)
{
    FPainel.LogAdd(Agora() + texto);
}

void TValidacao::Executa(int campanha)
{
    TQuery &q = *FDao.qvalidar;
    q.Close();
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
    q.Open();
    if (q.IsEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Não existem números para serem validados."));
        q.Close();
        return;
    }
    q.First();
    FPainel.LogAdd(QStringLiteral("VALIDANDO ") + QString::number(q.RecordCount()) +
                   QStringLiteral(" CONTATOS..."));
    FPainel.ProgressSetMax(q.RecordCount());
    FPainel.ProgressSetPos(0);
    FPainel.ProcessMessages();
    // False only while the rows are being walked. Each exit below sets it to true, a stop or a
    // failure included, so it says that the run is over, not that the numbers are good.
    _validado = false;

    bool ultimoSemDigitos = false;
    try {
        while (!q.Eof()) {
            const TResultado r = VAlidaNumeroWhatsap(q.FieldByName(QStringLiteral("disparo")).AsInteger(),
                                                     q.FieldByName(QStringLiteral("codigo")).AsInteger(),
                                                     q.FieldByName(QStringLiteral("telefone")).AsString(),
                                                     q.FieldByName(QStringLiteral("nome")).AsString());
            if (r == TResultado::Parado) {
                q.Close();
                _validado = true;
                return;
            }
            ultimoSemDigitos = r == TResultado::SemDigitos;
            q.Next();
            // The pause is skipped only when the last row had no digits. With 60, any other row is
            // followed by 60000 ms, the last one included; a negative setting counts as 0.
            if (!ultimoSemDigitos || !q.Eof())
                Delay(quint32(qMax(0, TempoEntreContatos)) * 1000u);
        }
    } catch (const std::exception &e) {
        // Forgets the pending check, so a reply that arrives after the failure is ignored instead
        // of being recorded for this contact.
        _codigocliete_validar = 0;
        _cod_disparo = 0;
        FEstado = TEstado::Nenhum;
        q.Close();
        _validado = true;
        const auto *ex = dynamic_cast<const Exception *>(&e);
        Dialogs::ShowMessage(QStringLiteral("Erro ao validar número do whatsap. Erro: ") +
                             (ex ? ex->Message() : QString::fromUtf8(e.what())));
        return;
    }
    q.Close();
    _validado = true;
    Linha(QStringLiteral(" Números validados."));
    Linha(ultimoSemDigitos ? QStringLiteral(" VALIDAÇÃO FINALIZADA")
                           : QStringLiteral(" VALIDAÇÃO FINALIZADA."));
}

TValidacao::TResultado TValidacao::VAlidaNumeroWhatsap(int codigo, int cod_cliente, const QString &celular,
                                                       const QString &nome)
{
    Q_UNUSED(nome);
    // A pause takes effect here, between contacts: a check already waiting goes on to its answer
    // or its time limit.
    if (FPausar || ApplicationTerminating())
        return TResultado::Parado;
    FPainel.ProgressSetPos(FPainel.ProgressPos() + 1);
    FPainel.ProcessMessages();
    _codigocliete_validar = 0;
    _cod_disparo = 0;
    if (FPainel.LogCount() == 500)
        FPainel.LogClear();
    const QString digitos = TrazApenasNumeros(celular);
    // The engine is not asked about a phone without digits; the contact is marked and the run goes
    // on.
    if (digitos.isEmpty()) {
        TEstadoCampanha(FDao).MarcaSemTelefone(cod_cliente);
        return TResultado::SemDigitos;
    }
    // Tested for each contact because the session can drop during a run; stopping spares the
    // remaining contacts a check that cannot be made.
    if (!FInject.Authenticated()) {
        Linha(QStringLiteral(" A sessão do WhatsApp não está conectada: validação interrompida. Inicie o "
                             "serviço e a validação novamente."));
        return TResultado::Parado;
    }
    // All of this is set before the request goes out: a reply that came while FEstado was not yet
    // Aguardando would be ignored, and the contact would wait out the whole limit.
    _codigocliete_validar = cod_cliente;
    _cod_disparo = codigo;
    FTelefone = celular;
    FPedido = NumberCheckChatId(celular);
    FErro.clear();
    FEstado = TEstado::Aguardando;
    try {
        FInject.NewCheckIsValidNumber(FPedido);
    } catch (const Exception &e) {
        // The engine raises for a number too short to be checked: that contact stays unchecked and
        // the run goes on with the next one.
        FEstado = TEstado::Nenhum;
        _codigocliete_validar = 0;
        _cod_disparo = 0;
        Linha(QStringLiteral("Número inválido para verificação: ") + celular + QStringLiteral(" (") +
              e.Message() + QStringLiteral("); o contato continua sem validação."));
        return TResultado::SemResposta;
    }
    QElapsedTimer relogio;
    relogio.start();
    // Waits in slices of at most 50 ms and never plans past the limit: with a limit of 30000 and
    // 29980 elapsed, the next slice is 20.
    while (FEstado == TEstado::Aguardando && relogio.elapsed() < TempoRespostaMs && !ApplicationTerminating())
        WaitProcessingEvents(qMin<qint64>(50, TempoRespostaMs - relogio.elapsed()));
    // The outcome is copied and the pending check cleared before anything else, so a late reply
    // cannot be credited to another contact.
    const TEstado estado = FEstado;
    FEstado = TEstado::Nenhum;
    _codigocliete_validar = 0;
    _cod_disparo = 0;
    // Tested before the outcome, because a reply whose saving failed also leaves Respondido.
    // Throwing here, outside the engine's callback, takes the error to Executa, which ends the
    // run.
    if (!FErro.isEmpty())
        throw Exception(FErro);
    if (estado == TEstado::Respondido)
        return TResultado::Respondido;
    if (ApplicationTerminating())
        return TResultado::Parado;
    Linha(QStringLiteral("Sem resposta da verificação de ") + celular + QStringLiteral(" (") + FPedido +
          (estado == TEstado::Recusado ? QStringLiteral("): número recusado pelo WhatsApp")
                                       : QStringLiteral("): tempo esgotado")) +
          QStringLiteral("; o contato continua sem validação."));
    return TResultado::SemResposta;
}

void TValidacao::RecebeVerificacao(const TReturnCheckNumber *vCheckNumber)
{
    if (!vCheckNumber)
        return;
    const QString id = vCheckNumber->id();
    if (FEstado != TEstado::Aguardando || !MesmoNumero(FPedido, id)) {
        Linha(QStringLiteral("Resposta de verificação ignorada: ") + id +
              QStringLiteral(" (não há verificação pendente para este número)."));
        return;
    }
    try {
        // A valid number is stored with the id from the reply. An invalid one marks the contact
        // and also cancels its assignment in this dispatch.
        if (vCheckNumber->valid()) {
            TEstadoCampanha(FDao).MarcaValido(_codigocliete_validar, id);
            Linha(QStringLiteral("Número Válido: ") + FTelefone + QStringLiteral("-> ") + id +
                  QStringLiteral(" ok"));
        } else {
            TEstadoCampanha estado(FDao);
            estado.MarcaSemConta(_codigocliete_validar);
            estado.CancelaAtribuicao(_cod_disparo, _codigocliete_validar);
            Linha(QStringLiteral("Número inválido: ") + FTelefone + QStringLiteral(" não"));
        }
    } catch (const Exception &e) {
        FErro = e.Message();
    }
    // Set even when saving failed, so the wait ends at once and the error kept in FErro is raised
    // there.
    FEstado = TEstado::Respondido;
}

// Receives every error of the campaign engine, hence the filter. It only ends the wait: the
// contact is not marked here and stays unchecked.
void TValidacao::RecusaDoEngine(const QString &PError, const QString &PInfoAdc)
{
    Q_UNUSED(PError);
    if (FEstado == TEstado::Aguardando && MesmoNumero(FPedido, PInfoAdc))
        FEstado = TEstado::Recusado;
}
