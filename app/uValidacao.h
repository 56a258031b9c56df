#pragma once
// The validation run: checks the campaign's unchecked contacts one at a time through the first
// engine and writes each answer back: the messaging id and 'S', or no account ('N', the
// assignment cancelled). One check is outstanding at a time; an answer is taken only for the
// number asked, and a check that gets no answer within its time is logged and left unchecked.

#include <QString>

class TBotDAO;
class TPainelPrincipal;
class TReturnCheckNumber;
class ZUduvuz;

// Whether the id of an answer names the number that was asked. The service may answer a
// Brazilian mobile number with or without the extra 9 after the area code.
bool MesmoNumero(const QString &pedido, const QString &resposta);

class TValidacao
{
public:
    TValidacao(TPainelPrincipal &Painel, ZUduvuz &Inject, TBotDAO &Dao, const bool &Pausar);

    // Seconds to wait after each contact (the main window's "tempo").
    int TempoEntreContatos = 60;
    // Milliseconds a check waits for its answer.
    int TempoRespostaMs = 60000;

    // Runs over qvalidar of campaign `campanha` to its end or a pause.
    void Executa(int campanha);

    // The engine's answer to a number check (OnNewGetNumber).
    void RecebeVerificacao(const TReturnCheckNumber *vCheckNumber);
    // The engine refused the outstanding check without asking (its number is PInfoAdc).
    void RecusaDoEngine(const QString &PError, const QString &PInfoAdc);

    // The contact and its assignment of the outstanding check; 0 between checks.
    int _codigocliete_validar = 0;
    int _cod_disparo = 0;
    // True once a run has ended.
    bool _validado = true;

private:
    enum class TEstado { Nenhum, Aguardando, Respondido, Recusado };
    TPainelPrincipal &FPainel;
    ZUduvuz &FInject;
    TBotDAO &FDao;
    const bool &FPausar;
    TEstado FEstado = TEstado::Nenhum;
    QString FPedido;   // the chat id asked
    QString FTelefone; // the phone of the contact being checked, as stored
    QString FErro;     // a database error met while taking an answer

    enum class TResultado { Respondido, SemDigitos, SemResposta, Parado };
    TResultado VAlidaNumeroWhatsap(int codigo, int cod_cliente, const QString &celular, const QString &nome);
    void Linha(const QString &texto);
};
