#include "app/uDisparo.h"

#include "app/funcoes.h"
#include "app/uBotDAO.h"
#include "app/uConfirmaEnvios.h"
#include "app/uDiarioEnvios.h"
#include "app/uEsperaBanco.h"
#include "app/uGovernador.h"
#include "app/uPainelPrincipal.h"
#include "app/uRegistroDescadastro.h"
#include "app/uRegistroGovernador.h"
#include "app/uRemetentes.h"
#include "app/uReservaContatos.h"
#include "engine/uZUduvuz.h"
#include "platform/ApplicationState.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "protocol/uZUduvuz.ChatId.h"
#include "protocol/uZUduvuz.Diversos.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

namespace {

const QString Assunto = QStringLiteral("DISPARO WHATSAP");
// The longest wait accepted for either pause. In milliseconds it is 86,400,000, which still fits
// the quint32 that the run passes to Delay.
constexpr qint64 UmDiaSegundos = 24 * 60 * 60;

} // namespace

QString IdDestinatario(const QString &telefone)
{
    return DispatchChatId(telefone);
}

// For "Ana", "Oferta" and "Hoje" the result is *Olá Ana!*, a line break, *Oferta*, a blank line,
// *Hoje*, a blank line and the link; WhatsApp shows text between asterisks in bold. The "%s" and
// "%%" marks are still in it and are left to FormataRelogio.
QString TextoMensagem(const QString &nome, const QString &titulo, const QString &texto,
                      const QString &linkVendedor)
{
    // CR LF: the page host hands a CR LF to the page as a bare line break, a lone LF as a space and
    // a line break.
    QString mensagem = QStringLiteral("*Olá ") + nome + QStringLiteral("!*\r\n") + QLatin1Char('*') + titulo +
                       QStringLiteral("*\r\n\r\n") + QLatin1Char('*') + texto + QStringLiteral("*\r\n\r\n") +
                       linkVendedor;
    // The tag is dropped, not turned into a line break: "a<BR>b" becomes "ab". It is removed from
    // the assembled message, so the name and the link are covered too.
    static const QRegularExpression br(QStringLiteral("<br>"), QRegularExpression::CaseInsensitiveOption);
    mensagem.remove(br);
    return mensagem;
}

// Replaces "%s" with a clock symbol and "%%" with one percent sign; any other percent sign stays,
// including one at the very end. "10%% até %s" becomes "10% até " and the clock.
QString FormataRelogio(const QString &texto)
{
    // The symbol lies beyond 16 bits and takes two QChars, so it is built from its code point and
    // not from a single QChar.
    static const QString relogio = QString::fromUcs4(U"\U0001F552");
    QString saida;
    saida.reserve(texto.size() + 8);
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c == QLatin1Char('%') && i + 1 < texto.size()) {
            const QChar next = texto.at(i + 1);
            if (next == QLatin1Char('s')) {
                saida += relogio;
                ++i;
                continue;
            }
            if (next == QLatin1Char('%')) {
                saida += QLatin1Char('%');
                // Skipping the second character keeps it from starting a new mark: "%%s" gives the
                // literal "%s", not a clock.
                ++i;
                continue;
            }
        }
        saida += c;
    }
    return saida;
}

// Undoes UTF-8 that was read as Latin-1: "Ã§" holds the bytes C3 A7, which decode to "ç". A
// properly typed "ç" followed by "a" is E7 61, not valid UTF-8, so that name comes back unchanged.
QString ReparaNomeArquivo(const QString &nome)
{
    // Only a name made of single-byte characters, some of them beyond ASCII, can be mis-decoded
    // UTF-8; it is repaired only when its bytes are valid UTF-8, which an accented name typed right
    // practically never is.
    bool naoAscii = false;
    for (const QChar c : nome) {
        // Such a character has no Latin-1 byte, so toLatin1 below would lose it.
        if (c.unicode() > 0xFF)
            return nome;
        if (c.unicode() > 0x7F)
            naoAscii = true;
    }
    if (!naoAscii)
        return nome;
    // Stateless makes a sequence cut off at the end of the name count as an error instead of being
    // held back for a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a proxy that does its work when converted to QString. Keep the explicit type:
    // with auto, hasError would be asked before anything was decoded.
    const QString decodificado = utf8.decode(nome.toLatin1());
    if (utf8.hasError())
        return nome;
    return decodificado;
}

// Returns the image's path, or an empty text with the reason in *erro, which must not be null and
// is left untouched on success. Callers should test the reason, because an empty path given to
// EnviaContato means a message without an image.
QString CaminhoImagemSegura(const QString &diretorio, const QString &nomeArquivo, QString *erro)
{
    QString caminho;
    try {
        caminho = CaminhoImagemCampanha(diretorio, nomeArquivo);
    } catch (const Exception &e) {
        *erro = e.Message();
        return QString();
    }
    const QFileInfo pasta(diretorio);
    // canonicalFilePath resolves links and ".." and is empty for a path that does not exist, so
    // the folder and the file can be compared as they really are on disk.
    const QString pastaReal = pasta.canonicalFilePath();
    if (diretorio.trimmed().isEmpty() || pastaReal.isEmpty() || !pasta.isDir()) {
        *erro = QStringLiteral("A pasta das imagens \"%1\" não existe.").arg(diretorio);
        return QString();
    }
    const QFileInfo arquivo(caminho);
    const QString arquivoReal = arquivo.canonicalFilePath();
    if (arquivoReal.isEmpty()) {
        *erro = QStringLiteral("A imagem \"%1\" não foi encontrada.").arg(caminho);
        return QString();
    }
    // The slash after the folder matters: with "/img" as the folder, "/img2/a.jpg" would otherwise
    // pass the prefix test. As both sides are resolved, a link in the folder that leads outside it
    // is refused as well.
    if (!arquivoReal.startsWith(QDir(pastaReal).path() + QLatin1Char('/')) ||
        !QFileInfo(arquivoReal).isFile()) {
        *erro = QStringLiteral("A imagem \"%1\" não é um arquivo da pasta das imagens.").arg(caminho);
        return QString();
    }
    return caminho;
}

// Takes the pace from the configuration row currently loaded. With the dataset closed or empty the
// three values are 0, which is valid and means no waiting. The fields of ritmo are overwritten
// even when the result is false.
bool LerRitmo(TQuery &qconfiguracao, TRitmoDisparo &ritmo, QString *erro)
{
    auto valor = [&](const char *campo) -> qint64 {
        if (!qconfiguracao.Active() || qconfiguracao.IsEmpty())
            return 0;
        return qconfiguracao.FieldByName(QString::fromLatin1(campo)).AsLargeInt();
    };
    ritmo.TempoSegundos = valor("disparos_tempo");
    ritmo.Quebra = valor("disparos_quebra");
    ritmo.TempoQuebraMinutos = valor("disparos_tempo_quebra");
    return ValidaRitmo(ritmo, erro);
}

// Quebra is not limited here because zero or a negative number simply turns the long pause off:
// the run compares it with a counter that is at least 1 by then.
bool ValidaRitmo(const TRitmoDisparo &ritmo, QString *erro)
{
    if (ritmo.TempoSegundos < 0 || ritmo.TempoSegundos > UmDiaSegundos) {
        *erro = QStringLiteral("Tempo entre disparos inválido (disparos_tempo = %1 segundos): use de 0 a %2.")
                    .arg(ritmo.TempoSegundos)
                    .arg(UmDiaSegundos);
        return false;
    }
    // Compared in seconds, so both waits share one limit: 1440 minutes is accepted, 1441 is not.
    if (ritmo.TempoQuebraMinutos < 0 || ritmo.TempoQuebraMinutos * 60 > UmDiaSegundos) {
        *erro = QStringLiteral(
                    "Tempo da pausa longa inválido (disparos_tempo_quebra = %1 minutos): use de 0 a %2.")
                    .arg(ritmo.TempoQuebraMinutos)
                    .arg(UmDiaSegundos / 60);
        return false;
    }
    return true;
}

// Sending and the cleanup of chats both choose the id here, so the same stored data leads both to
// the same chat. A change in the rule has to serve both.
QString IdDoContato(const QString &idWhatsap, const QString &telefone)
{
    return IdDoServico(idWhatsap) ? idWhatsap.trimmed() : IdDestinatario(telefone);
}

// Blanks around the id do not count. An empty id, or one without the contact suffix, is not
// accepted, and IdDoContato then derives the id from the phone.
bool IdDoServico(const QString &idWhatsap)
{
    const QString id = idWhatsap.trimmed();
    return id.endsWith(ContactIdSuffix) && id.size() > 5;
}

// ---------------------------------------------------------------------------------------------

TDisparo::TDisparo(TPainelPrincipal &Painel, ZUduvuz &Inject, TBotDAO &Dao, TDiarioEnvios &Diario,
                   TConfirmaEnvios &Confirma, TEsperaBanco &Espera, const bool &Pausar)
    : FPainel(Painel), FInject(Inject), FDao(Dao), FDiario(Diario), FConfirma(Confirma), FEspera(Espera),
      FEstado(Dao), FDescadastros(Dao), FPausar(Pausar)
{}

TDisparo::~TDisparo() = default;

// Keeps only the first error raised while EnviaContato is inside an engine call. Errors that
// arrive at other times do not belong to the contact being sent and are ignored.
void TDisparo::RecusaDoEngine(const QString &erro)
{
    if (FEmChamada && FRecusa.isEmpty())
        FRecusa = erro;
}

bool TDisparo::Para() const
{
    return FPausar || ApplicationTerminating();
}

// The write is given the run's own stop test, so a wait for the database can end on a pause or on
// closing. The run treats false as "not recorded" and ends there.
bool TDisparo::Grava(const QString &oque, const std::function<void()> &grava)
{
    return FEspera.Grava(oque, grava, [this] { return Para(); });
}

// The outer joins return a row even for a campaign without a seller, so a row means that the
// campaign asks for the link, not that a phone was found. Called once per run, which also keeps
// the missing prefix warning to a single log line.
QString TDisparo::LinkVendedor()
{
    TQuery &q = *FDao.qaux2;
    q.Close();
    q.SQL = QStringList{
        QStringLiteral(
            "select v.telefone  from whatsap_disparo d left outer join whatsap_disparo_vendedores dv "
            "on dv.disparo = d.campanha  left outer join whatsap_vendedores v on v.codigo = "
            "dv.vendedor  where d.campanha = ") +
        QString::number(FCampanha) + QStringLiteral(" and coalesce(d.texto_link,\"\") <> \"\" limit 1")};
    q.Open();
    QString link;
    if (!q.IsEmpty()) {
        if (PrefixoLink.isEmpty())
            FPainel.LogAdd(Agora() + QStringLiteral(" - A campanha pede o link do vendedor, mas o prefixo do "
                                                    "link (LINKWHATSAPP no ERP.INI) não está configurado: "
                                                    "as mensagens seguem sem o link."));
        else
            link = PrefixoLink + TrazApenasNumeros(q.Field(0).AsString());
    }
    q.Close();
    return link;
}

void TDisparo::DisparaMensagens(int campanha)
{
    FCampanha = campanha;
    FTratados = 0;
    FCampanhaPausada = false;
    FDao.disparo_em_curso = campanha;
    const auto fim = qScopeGuard([this] { FDao.disparo_em_curso = 0; });
    TRitmoDisparo ritmo;
    QString erro;
    if (!LerRitmo(*FDao.qconfiguracao, ritmo, &erro)) {
        Dialogs::ShowMessage(erro);
        return;
    }
    FDiario.Prepara();
    if (!PreparaGovernador(ritmo))
        return;
    const auto semGovernador = qScopeGuard([this] {
        FConfirma.OnAcerto = nullptr;
        MostraContagemFinal();
        FGovernador.reset();
    });
    const bool varios = Reserva != nullptr;
    // With the governor on, the journal records the number its counts are read by.
    const QString remetente = FGovernador ? FRemetente : FInject.MyNumber();
    if (Remetentes) {
        FDiario.RemetenteId = Remetentes->Id();
        Remetentes->Inicia(campanha, remetente);
    }
    const auto semBatida = qScopeGuard([this] {
        if (Remetentes)
            Remetentes->Para();
    });
    // Sends an earlier run left between the hand-over and the confirmation are settled from their
    // chats before anything else is sent: each is in the chat (sent) or it is not (pending again).
    FConfirma.AcertaAbertos(campanha, EsperaAcertoMs);
    // What this sender had reserved and never handed over is free again at once.
    if (varios && !Grava(QStringLiteral("a liberação das reservas deste remetente"),
                         [&] { Reserva->LiberaProprias(FDiario.RemetenteId); }))
        return;
    if (Para())
        return;

    TQuery &clientes = *FDao.qdisparo_clientes;
    clientes.Close();
    int total = 0;
    if (varios) {
        if (!Grava(QStringLiteral("a fila da campanha"), [&] {
                Reserva->Enfileira(campanha);
                total = Reserva->Situacao(campanha, FDiario.RemetenteId).Livres;
            }))
            return;
    } else {
        clientes.Open();
    }
    if (!varios && clientes.IsEmpty()) {
        clientes.Close();
        // A run that ended after its last contact but before the close (a pause in the last wait, a
        // program killed there) left nothing to send: the campaign is closed now.
        if (FEstado.Pendentes(campanha) == 0 && FEstado.Enviados(campanha) > 0 &&
            FDiario.Pendencias(campanha).isEmpty() &&
            FEstado.Status(campanha) != TStatusCampanha::Encerrada && FConfirma.Acompanhando() == 0) {
            FPainel.LogAdd(Agora() +
                           QStringLiteral(" - Nenhum contato pendente: a campanha %1, interrompida antes "
                                          "de ser encerrada, é encerrada agora.")
                               .arg(campanha));
            Encerra();
            return;
        }
        FPainel.Aviso(QStringLiteral("Nenhum disparo a ser efetuado!"), Assunto);
        const int pendencias = FDiario.Pendencias(campanha).size();
        if (pendencias > 0)
            FPainel.LogAdd(Agora() +
                           QStringLiteral(" - %1 contato(s) da campanha com falha ou sem confirmação: "
                                          "veja \"Pendências da campanha\" no menu para tentar de "
                                          "novo ou encerrar a campanha.")
                               .arg(pendencias));
        return;
    }
    if (!varios)
        clientes.First();
    TQuery &mensagens = *FDao.qdisparos;
    mensagens.Close();
    mensagens.Open();
    mensagens.First();
    const QString link = LinkVendedor();

    FPainel.ProgressSetPos(0);
    FPainel.ProgressSetMax(varios ? total : clientes.RecordCount());
    FPainel.LogClear();
    qint64 tempoQuebraLista = 0;

    while (varios || !clientes.Eof()) {
        if (Para())
            return;
        // With other senders the governor's wait is only for a contact there is: the run must not wait
        // for the number's next turn (tomorrow, after its cap) to learn that nothing is left.
        if (varios && FGovernador) {
            int livres = 0;
            if (!Grava(QStringLiteral("a situação da campanha"),
                       [&] { livres = Reserva->Situacao(FCampanha, FDiario.RemetenteId).Livres; }))
                return;
            if (livres == 0) {
                if (FinalizaComOutros())
                    continue;
                return;
            }
        }
        if (FGovernador && !AguardaVez())
            return;
        if (!FInject.Authenticated()) {
            FPainel.LogAdd(Agora() + QStringLiteral(" - A sessão do WhatsApp não está conectada: disparo "
                                                    "interrompido. Inicie o serviço e o disparo novamente."));
            if (FGovernador)
                PausaPorSinal(QStringLiteral("a sessão do WhatsApp terminou durante o disparo (conta "
                                             "desconectada ou restrita?)."));
            // Messages still waiting in the engine cannot reach the page any more.
            FConfirma.RetiraDoEngine(QStringLiteral("a sessão do WhatsApp terminou antes do envio."));
            return;
        }
        if (FPainel.LogCount() >= 500)
            FPainel.LogClear();
        FPainel.ProcessMessages();
        if (Para())
            return;
        if (!LerRitmo(*FDao.qconfiguracao, ritmo, &erro)) {
            FPainel.LogAdd(Agora() + QStringLiteral(" - ") + erro + QStringLiteral(" Disparo interrompido."));
            return;
        }

        // With other senders the next contact is the one this sender could reserve.
        TReserva reserva;
        if (varios) {
            bool parar = false;
            if (!ProximaReserva(reserva, &parar)) {
                if (!parar && FinalizaComOutros())
                    continue;
                return;
            }
        }
        const auto coluna = [&](const char *nomeCampo) {
            return clientes.FieldByName(QLatin1String(nomeCampo));
        };
        ++FTratados;
        const QString nome = varios ? reserva.Nome : coluna("nome").AsString();
        const QString telefone = varios ? reserva.Telefone : coluna("telefone").AsString();
        const QString idWhatsap = varios ? reserva.IdWhatsap : coluna("id_whatsap").AsString();
        const int codigoDisparo = varios ? reserva.Disparo : coluna("disparo").AsInteger();
        const int contato = varios ? reserva.Contato : coluna("contato").AsInteger();
        // The list was read at the start: an opt-out that arrived since counts from the next send.
        bool descadastrado = false;
        if (!ConsultaDescadastro(codigoDisparo, contato, nome, telefone, descadastrado))
            return;
        if (descadastrado) {
            // A reservation of it goes back: the pending conditions leave it out from now on.
            if (varios && !Grava(QStringLiteral("a liberação da reserva de %1").arg(nome),
                                 [&] { Reserva->LiberaProprias(FDiario.RemetenteId); }))
                return;
            FPainel.ProgressSetPos(FPainel.ProgressPos() + 1);
            if (!varios)
                clientes.Next();
            continue;
        }
        const auto campo = [&mensagens](const char *nomeCampo) {
            return mensagens.IsEmpty() ? QString()
                                       : mensagens.FieldByName(QLatin1String(nomeCampo)).AsString();
        };
        const QString titulo = campo("titulo");
        const QString texto = campo("texto");
        const QString arquivo = campo("nomearquivo");
        const int mensagem =
            mensagens.IsEmpty() ? 0 : mensagens.FieldByName(QStringLiteral("codigo")).AsInteger();
        const QString corpo = FormataRelogio(TextoMensagem(nome, titulo, texto, link));

        // Where the service answered a number check, its id is the one to use.
        const QString id = IdDoContato(idWhatsap, telefone);
        FPainel.LogAdd(Agora() + QStringLiteral(" - ") + nome + QLatin1Char('[') + telefone +
                       QStringLiteral("] ID: ") + id + QLatin1Char(' ') + titulo);
        TTentativa t;
        t.Campanha = campanha;
        t.Disparo = codigoDisparo;
        t.Contato = contato;
        t.Mensagem = mensagem;
        t.ChatId = id;
        t.Remetente = remetente;
        t.TextoHash = HashTexto(corpo);
        t.Criado = Relogio();
        t.Nome = nome;
        t.Telefone = telefone;
        t.RemetenteId = FDiario.RemetenteId;
        t.Codigo = reserva.Codigo; // 0 without other senders: the attempt is inserted
        // The attempt on record: a new row alone, this sender's reservation turned into it with
        // others. A reservation whose lease ran out may be another sender's by now.
        bool reservaValida = true;
        const auto abre = [&] {
            if (varios)
                reservaValida = Reserva->Abre(t);
            else
                FDiario.Abre(t);
        };

        QString motivo, caminho;
        if (!arquivo.isEmpty()) {
            const QString diretorio =
                FDao.qconfiguracao->Active() && !FDao.qconfiguracao->IsEmpty()
                    ? FDao.qconfiguracao->FieldByName(QStringLiteral("diretorio_imagem")).AsString()
                    : QString();
            caminho = CaminhoImagemSegura(diretorio, ReparaNomeArquivo(arquivo), &motivo);
        }
        bool gravado = true;
        if (!motivo.isEmpty()) {
            gravado = Grava(QStringLiteral("a falha do envio a %1").arg(nome), [&] {
                if (!varios) {
                    FDiario.FalhaAntesDoEnvio(t, motivo);
                    return;
                }
                abre();
                if (reservaValida)
                    FDiario.NaoEnviado(t.Codigo, motivo);
            });
        } else {
            if (!IdDoServico(idWhatsap) && idWhatsap.trimmed() != id)
                gravado = Grava(QStringLiteral("o id de %1").arg(nome),
                                [&] { FEstado.GravaIdContato(contato, id); });
            // The attempt is on record before the message may leave.
            gravado = gravado && Grava(QStringLiteral("o registro do envio a %1").arg(nome), abre);
            if (gravado && !reservaValida) {
                FPainel.LogAdd(Agora() + QStringLiteral(" - A reserva de ") + nome + QLatin1Char('[') +
                               telefone +
                               QStringLiteral("] expirou antes do envio: o contato fica para o próximo "
                                              "remetente livre."));
                continue;
            } else if (gravado) {
                quint64 token = 0;
                QString recusa;
                bool aceito = false;
                try {
                    aceito = EnviaContato(corpo, caminho, id, &token, recusa);
                } catch (const std::exception &e) {
                    recusa = MensagemDe(e);
                }
                if (aceito) {
                    FConfirma.Acompanha(t, token);
                } else {
                    motivo = recusa;
                    gravado = Grava(QStringLiteral("a falha do envio a %1").arg(nome),
                                    [&] { FDiario.NaoEnviado(t.Codigo, motivo); });
                }
            }
        }
        if (!gravado)
            return; // paused or closing while the database refused the record; nothing was sent
        if (!motivo.isEmpty())
            FPainel.LogAdd(Agora() + QStringLiteral(" - Não enviado a ") + nome + QLatin1Char('[') +
                           telefone + QStringLiteral("]: ") + motivo +
                           QStringLiteral(" O contato fica com falha na campanha: veja \"Pendências da "
                                          "campanha\"."));
        FPainel.ProgressSetPos(FPainel.ProgressPos() + 1);

        if (FGovernador) {
            // The wait is the governor's, before the next send.
            FGovernador->ContatoProcessado(ritmo);
        } else {
            ++tempoQuebraLista;
            Delay(quint32(ritmo.TempoSegundos * 1000));
            if (ritmo.Quebra == tempoQuebraLista) {
                Delay(quint32(ritmo.TempoQuebraMinutos * 60000));
                tempoQuebraLista = 0;
            }
        }
        if (!mensagens.IsEmpty()) {
            mensagens.Next();
            if (mensagens.Eof())
                mensagens.First();
        }
        if (!varios)
            clientes.Next();
    }
    // A pause asked during the last contact's wait still lets the run complete.
    if (ApplicationTerminating())
        return;
    Finaliza();
}

bool TDisparo::ConsultaDescadastro(int disparo, int contato, const QString &nome, const QString &telefone,
                                   bool &descadastrado)
{
    if (!Grava(QStringLiteral("a consulta de descadastro de %1").arg(nome),
               [&] { descadastrado = FDescadastros.AtribuicaoDescadastrada(disparo, contato); }))
        return false;
    if (descadastrado)
        FPainel.LogAdd(Agora() + QStringLiteral(" - Não enviado a ") + nome + QLatin1Char('[') + telefone +
                       QStringLiteral("]: pediu para não receber mais mensagens (descadastro)."));
    return true;
}

// Success is read from the engine's count of accepted sends: if it goes from 5 to 6 during the
// call, the send was accepted and its token is 6. If it does not move, motivo receives the refusal
// caught by RecusaDoEngine, or a general reason when none was reported.
bool TDisparo::EnviaContato(const QString &texto, const QString &caminho, const QString &id, quint64 *token,
                            QString &motivo)
{
    // The engine reports a refused call through its error event, from inside the call.
    const quint64 antes = FInject.AcceptedSends();
    // Without this, a refusal from an earlier contact would be reported for this one.
    FRecusa.clear();
    FEmChamada = true;
    const auto fim = qScopeGuard([this] { FEmChamada = false; });
    if (!caminho.isEmpty())
        FInject.SendFile(id, caminho, texto);
    else
        FInject.Send(id, texto, QString());
    const quint64 depois = FInject.AcceptedSends();
    if (depois > antes) {
        *token = depois;
        return true;
    }
    motivo = FRecusa.isEmpty() ? QStringLiteral("o WhatsApp não aceitou o envio (sessão encerrada?).")
                               : QStringLiteral("o envio foi recusado: ") + FRecusa;
    return false;
}

// Waits a limited time for the sends still being followed, and closes the campaign only if no
// contact is left pending after that.
void TDisparo::Finaliza()
{
    FDao.qdisparos->Close();
    FDao.qdisparo_clientes->Close();
    FPainel.LogAdd(Agora() + QStringLiteral(" - Aguardando a confirmação dos envios na conversa…"));
    FConfirma.Aguarda(EsperaConfirmacaoMs);
    // Closing the program here leaves the campaign open; if nothing remains to send, the next run
    // closes it through its empty list branch.
    if (ApplicationTerminating())
        return;
    const int pendentes = FEstado.Pendentes(FCampanha);
    if (pendentes > 0) {
        FPainel.LogAdd(Agora() + QStringLiteral(" - Disparo terminado com %1 contato(s) ainda pendente(s) "
                                                "(veja os motivos acima). A campanha continua aberta: "
                                                "corrija e inicie o disparo novamente, ou veja \"Pendências "
                                                "da campanha\" no menu.")
                                     .arg(pendentes));
        return;
    }
    Encerra();
}

void TDisparo::Encerra()
{
    // Only the call that closed the campaign notifies and cleans up.
    if (!FEstado.EncerraCampanha(FCampanha))
        return;
    AvisaELimpa();
}

void TDisparo::AvisaELimpa()
{
    FPainel.Aviso(QStringLiteral("Disparos efetuados com sucesso!"), Assunto);
    FPainel.Aviso(QStringLiteral("Apagando disparos ....."), QStringLiteral("EXCLUINDO DISPAROS DO WHATSAP"));
    LimpaConversas();
    FPainel.Aviso(QStringLiteral("Disparos excluídos com sucesso!"),
                  QStringLiteral("EXCLUSAO DISPARO WHATSAP"));
}

void TDisparo::LimpaConversas()
{
    // With other senders each page holds only the chats it sent to, and deletes only those.
    TQuery proprias(&FDao.con, QStringLiteral("qapagaconversa_remetente"));
    proprias.SQL = EstadoSql::ApagaConversaDoRemetente();
    TQuery &q = Reserva ? proprias : *FDao.qapagaconversa;
    q.Close();
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(FCampanha);
    if (Reserva)
        q.ParamByName(QStringLiteral("rid")).SetAsString(FDiario.RemetenteId);
    q.Open();
    q.First();
    FPainel.ProgressSetPos(0);
    FPainel.ProgressSetMax(q.RecordCount());
    while (!q.Eof()) {
        FPainel.ProcessMessages();
        if (ApplicationTerminating())
            break;
        FPainel.ProgressSetPos(FPainel.ProgressPos() + 1);
        try {
            FInject.deleteConversation(IdDoContato(q.FieldByName(QStringLiteral("id_whatsap")).AsString(),
                                                   q.FieldByName(QStringLiteral("telefone")).AsString()));
            Delay(500);
        } catch (const std::exception &) {
            // One chat that cannot be deleted does not keep the others.
        }
        q.Next();
    }
    q.Close();
}

bool TDisparo::ProximaReserva(TReserva &r, bool *parar)
{
    bool pausada = false;
    bool obtida = false;
    const bool gravado = Grava(QStringLiteral("a reserva do próximo contato"), [&] {
        // A pause asked in any window stops every sender before its next contact.
        pausada = Reserva->Pausada(FCampanha);
        if (pausada)
            return;
        const QString numero = FGovernador ? FRemetente : FInject.MyNumber();
        obtida = Reserva->Reserva(FCampanha, FDiario.RemetenteId, numero, &r);
        if (!obtida) {
            // Assignments the queue does not hold yet (released by the operator, returned by a
            // withdrawal or a lease that ran out) are queued, and tried once more.
            Reserva->Enfileira(FCampanha);
            obtida = Reserva->Reserva(FCampanha, FDiario.RemetenteId, numero, &r);
        }
    });
    FCampanhaPausada = pausada;
    if (pausada)
        FPainel.LogAdd(Agora() + QStringLiteral(" - A campanha %1 foi pausada em outra janela: disparo "
                                                "interrompido.")
                                     .arg(FCampanha));
    *parar = !gravado || pausada;
    return gravado && obtida;
}

bool TDisparo::FinalizaComOutros()
{
    // The message rows stay open: the run goes on when contacts become free again.
    if (FConfirma.Acompanhando() > 0) {
        FPainel.LogAdd(Agora() + QStringLiteral(" - Aguardando a confirmação dos envios na conversa…"));
        FConfirma.Aguarda(EsperaConfirmacaoMs);
    }
    bool esperandoDito = false;
    while (!Para()) {
        TSituacaoCampanha s;
        bool encerrou = false;
        TStatusCampanha status = TStatusCampanha::Outra;
        int enviados = 0;
        if (!Grava(QStringLiteral("a situação da campanha"), [&] {
                s = Reserva->Situacao(FCampanha, FDiario.RemetenteId);
                enviados = FEstado.Enviados(FCampanha);
                // Whoever finds nothing left closes it; the statement lets only one of them.
                encerrou = s.Livres == 0 && enviados > 0 && FConfirma.Acompanhando() == 0 &&
                           FEstado.EncerraSeConcluida(FCampanha);
                if (encerrou)
                    Reserva->EsvaziaFila(FCampanha);
                status = FEstado.Status(FCampanha);
            }))
            return false;
        if (encerrou) {
            if (FTratados == 0)
                FPainel.LogAdd(Agora() +
                               QStringLiteral(" - Nenhum contato pendente: a campanha %1, interrompida antes "
                                              "de ser encerrada, é encerrada agora.")
                                   .arg(FCampanha));
            AvisaELimpa();
            return false;
        }
        if (status == TStatusCampanha::Encerrada) {
            // Closed by another sender: this page's chats are still this sender's to delete.
            FPainel.LogAdd(Agora() + QStringLiteral(" - Nenhum contato pendente: a campanha %1 foi encerrada "
                                                    "por outro remetente; apagando as conversas deste.")
                                         .arg(FCampanha));
            LimpaConversas();
            return false;
        }
        if (s.Livres > 0) {
            // Free again (a lease ran out), or kept for a live sender that already wrote to them.
            Delay(quint32(EsperaOutrosMs));
            return !Para();
        }
        if (s.ReservadosOutros > 0 || s.EmCursoVivos > 0) {
            if (!esperandoDito)
                FPainel.LogAdd(Agora() + QStringLiteral(" - Nenhum contato livre: aguardando os outros "
                                                        "remetentes da campanha (%1 envio(s) em curso).")
                                             .arg(s.ReservadosOutros + s.EmCursoVivos));
            esperandoDito = true;
            Delay(quint32(EsperaOutrosMs));
            continue;
        }
        if (enviados == 0) {
            FPainel.Aviso(QStringLiteral("Nenhum disparo a ser efetuado!"), Assunto);
            return false;
        }
        const int pendentes = FEstado.Pendentes(FCampanha);
        FPainel.LogAdd(Agora() +
                       QStringLiteral(" - Disparo terminado com %1 contato(s) ainda pendente(s), %2 deles "
                                      "incerto(s) em remetentes parados (acertados quando voltarem). A "
                                      "campanha continua aberta: veja \"Pendências da campanha\" no menu.")
                           .arg(pendentes)
                           .arg(s.Incertos));
        return false;
    }
    return false;
}

// ---- the sending governor ----------------------------------------------------------------------

bool TDisparo::PreparaGovernador(const TRitmoDisparo &ritmo)
{
    FGovernador.reset();
    FPausadoPorSinal = false;
    FPainel.SetGovernador(QString());
    TRegistroGovernador registro(FDao);
    const TConfigGovernador config = registro.Le(FDao.codigo_cliente);
    if (!config.Ligado)
        return true;
    QString erro;
    if (!ValidaGovernador(config, ritmo, &erro)) {
        Dialogs::ShowMessage(erro +
                             QStringLiteral(" Corrija a proteção do número na página \"Configurações\"."));
        return false;
    }
    // The counts are the number's: the page names it a moment after the session is ready.
    QElapsedTimer esperaNumero;
    esperaNumero.start();
    while (FInject.MyNumber().isEmpty() && esperaNumero.elapsed() < 10000 && !Para())
        Delay(100);
    FRemetente = FInject.MyNumber();
    FGovernador = std::make_unique<TGovernador>(config, Relogio);
    QDateTime desde;
    const QString pausa = registro.PausaAtiva(FRemetente, &desde);
    if (!pausa.isEmpty()) {
        const QString quando = DataHora(desde);
        if (!LevantaPausaAoIniciar) {
            FPainel.LogAdd(
                Agora() +
                QStringLiteral(" - Os envios do número %1 estão pausados automaticamente desde %2: %3 "
                               "O disparo não foi iniciado: o operador o retoma iniciando o disparo "
                               "pela janela do programa.")
                    .arg(FRemetente, quando, pausa));
            FGovernador.reset();
            FPausadoPorSinal = true;
            FPainel.SetGovernador(
                QStringLiteral("Número %1: pausado automaticamente desde %2").arg(FRemetente, quando));
            return false;
        }
        registro.LiberaPausa(FRemetente, Relogio());
        FPainel.LogAdd(Agora() +
                       QStringLiteral(" - Pausa automática do número %1 (desde %2: %3) liberada pelo "
                                      "operador ao iniciar o disparo.")
                           .arg(FRemetente, quando, pausa));
    }
    const TContagemEnvios contagem = registro.Conta(FRemetente, FGovernador->Agora());
    if (!contagem.UltimaHora.isEmpty())
        FGovernador->UltimoEnvio(contagem.UltimaHora.last(), ritmo);
    FConfirma.OnAcerto = [this](const TTentativa &t, TEstadoTentativa estado, const QString &motivo) {
        ResultadoDoEnvio(t, estado, motivo);
    };
    FPainel.LogAdd(Agora() +
                   QStringLiteral(" - Proteção do número ligada para %1: até %2 envios por dia e %3 "
                                  "por hora, intervalo de %4 ± %5 s.")
                       .arg(FRemetente.isEmpty() ? QStringLiteral("o número conectado") : FRemetente)
                       .arg(config.LimiteDiario)
                       .arg(config.LimiteHora)
                       .arg(ritmo.TempoSegundos)
                       .arg(config.VariacaoSegundos));
    return true;
}

void TDisparo::MostraContagemFinal()
{
    // The window's line was written before the run's last send: it shows the day's count as the
    // run leaves it, without a next send.
    if (!FGovernador || FGovernador->Pausado())
        return;
    try {
        const TContagemEnvios contagem = TRegistroGovernador(FDao).Conta(FRemetente, FGovernador->Agora());
        const TDecisaoGovernador d = FGovernador->Decide(contagem);
        FPainel.SetGovernador(QStringLiteral("Número %1: %2 de %3 envios hoje")
                                  .arg(FRemetente.isEmpty() ? QStringLiteral("conectado") : FRemetente)
                                  .arg(contagem.Hoje)
                                  .arg(d.LimiteHoje));
    } catch (...) {
        // A database that is gone at the end leaves the line as it was.
    }
}

bool TDisparo::AguardaVez()
{
    TRegistroGovernador registro(FDao);
    // Each reason of one hold is logged once, however long it lasts.
    QList<TMotivoEspera> ditos;
    // The counts are read again now and then while a long wait lasts: another program with the
    // same number may send meanwhile.
    constexpr qint64 ReleituraMs = 30000;
    for (;;) {
        if (Para())
            return false;
        TContagemEnvios contagem;
        if (!Grava(QStringLiteral("a contagem de envios do número"),
                   [&] { contagem = registro.Conta(FRemetente, FGovernador->Agora()); }))
            return false;
        const TDecisaoGovernador d = FGovernador->Decide(contagem);
        const QString numero = FRemetente.isEmpty() ? QStringLiteral("conectado") : FRemetente;
        FPainel.SetGovernador(QStringLiteral("Número %1: %2 de %3 envios hoje; %4")
                                  .arg(numero)
                                  .arg(contagem.Hoje)
                                  .arg(d.LimiteHoje)
                                  .arg(d.Texto));
        if (d.Motivo == TMotivoEspera::Pausado) {
            FPainel.LogAdd(Agora() + QStringLiteral(" - Disparo interrompido: ") + d.Texto);
            return false;
        }
        qint64 restante = FGovernador->Agora().msecsTo(d.Quando);
        if (restante <= 0)
            return true;
        // The plain wait between two messages is the window's to show, not a line per contact.
        if (d.Motivo != TMotivoEspera::Ritmo && !ditos.contains(d.Motivo)) {
            ditos << d.Motivo;
            FPainel.LogAdd(Agora() + QStringLiteral(" - Proteção do número: ") + d.Texto);
        }
        QElapsedTimer esperou;
        esperou.start();
        restante = qMin(restante, ReleituraMs);
        while (esperou.elapsed() < restante && !Para() && !FGovernador->Pausado())
            Delay(quint32(qBound<qint64>(qint64(1), restante - esperou.elapsed(), qint64(250))));
    }
}

void TDisparo::ResultadoDoEnvio(const TTentativa &t, TEstadoTentativa estado, const QString &motivo)
{
    // Only this number's sends (a send left open by a session with another number is not its own).
    if (!FGovernador || (!t.Remetente.isEmpty() && !FRemetente.isEmpty() && t.Remetente != FRemetente))
        return;
    const TResultadoEnvio resultado = estado == TEstadoTentativa::Confirmado
                                          ? TResultadoEnvio::Confirmado
                                          : TResultadoEnvio::RecusadoPeloServico;
    if (FGovernador->Registra(resultado, motivo))
        PausaPorSinal(FGovernador->MotivoPausa());
}

void TDisparo::PausaPorSinal(const QString &motivo)
{
    if (!FGovernador)
        return;
    if (!FGovernador->Pausado())
        FGovernador->Pausa(motivo);
    FPausadoPorSinal = true;
    const QString numero = FRemetente.isEmpty() ? QStringLiteral("conectado") : FRemetente;
    // Kept in the database: neither a sender started again nor another program with the same number
    // resumes by itself.
    TRegistroGovernador registro(FDao);
    Grava(QStringLiteral("a pausa automática do número"),
          [&] { registro.GravaPausa(FRemetente, FDao.codigo_cliente, motivo, Relogio()); });
    const QString texto =
        QStringLiteral("Envios do número %1 pausados automaticamente: %2 Confira o celular e a "
                       "conta do WhatsApp antes de continuar; o disparo só volta quando o "
                       "operador o iniciar novamente.")
            .arg(numero, motivo);
    FPainel.LogAdd(Agora() + QStringLiteral(" - ") + texto);
    FPainel.SetGovernador(QStringLiteral("Número %1: pausado automaticamente").arg(numero));
    FPainel.Aviso(texto, Assunto);
}
