#include "app/uRelatorioCampanha.h"

#include "app/funcoes.h"
#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "app/uEstadoCampanha.h"
#include "app/uRegistroDescadastro.h"
#include "platform/Exceptions.h"
#include "platform/TQuery.h"

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QStringList>

namespace {

const QChar Separator = QLatin1Char(';');
const char *const LineEnd = "\r\n";

// The acknowledgement the service gave the message when it was confirmed.
QString NivelEntrega(const TTentativa &t)
{
    // TemAck separates "no acknowledgement recorded", which leaves the column empty, from an
    // acknowledgement of 0, which reads "Aguardando".
    if (!t.TemAck)
        return QString();
    switch (t.Ack) {
    case 1:
        return QStringLiteral("Enviada ao WhatsApp");
    case 2:
        return QStringLiteral("Entregue ao celular");
    case 3:
    case 4:
        return QStringLiteral("Lida");
    default:
        // Negative levels are errors; 0 and levels above 4 count as still waiting.
        return t.Ack < 0 ? QStringLiteral("Erro") : QStringLiteral("Aguardando");
    }
}

// When the contact opted out (and has not been opted in again).
QString Descadastro(const TField &f)
{
    const QDateTime quando = f.Value().toDateTime();
    return quando.isValid() ? QStringLiteral("Descadastrado em ") + DataHora(quando) : QString();
}

void Write(QIODevice &out, const QByteArray &bytes)
{
    // write returns -1 on failure and may also accept fewer bytes than given; both count as
    // errors, so a cut line does not pass unnoticed.
    if (out.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Não foi possível gravar o relatório: %1").arg(out.errorString()));
}

void WriteLine(QIODevice &out, const QStringList &values)
{
    QStringList fields;
    fields.reserve(values.size());
    for (const QString &v : values)
        fields << RelatorioCampo(v);
    Write(out, (fields.join(Separator) + QLatin1String(LineEnd)).toUtf8());
}

} // namespace

// The text =A "x" first becomes '=A "x", then '=A ""x"", and leaves as "'=A ""x""". An empty value
// has no first character to test and leaves as a pair of quotes.
QString RelatorioCampo(const QString &Valor)
{
    QString value = Valor;
    if (!value.isEmpty()) {
        switch (value.at(0).unicode()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
        case '\n':
            value.prepend(QLatin1Char('\''));
            break;
        default:
            break;
        }
    }
    // Inner quotes are doubled before the outer ones are added; the other way round, the enclosing
    // quotes would be doubled too.
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

void ExportarRelatorioCampanha(TBotDAO &Dao, int Campanha, QIODevice &Saida)
{
    if (!Saida.isWritable())
        throw Exception(
            QStringLiteral("Não foi possível gravar o relatório: a saída não está aberta para escrita"));

    // A query of its own: the dispatch and the engine's events keep using qaux and qaux2.
    TQuery existe(&Dao.con, QStringLiteral("qrelatorio_campanha"));
    TQuery contatos(&Dao.con, QStringLiteral("qrelatorio_contatos"));
    bool found = false;
    // The last attempt of each assignment, from the send journal.
    QHash<QPair<int, int>, TTentativa> ultimas;
    try {
        existe.SQL = QStringList{QStringLiteral("select count(*) as mensagens from whatsap_disparo"),
                                 QStringLiteral("where campanha = :campanha")};
        existe.ParamByName(QStringLiteral("campanha")).SetAsInteger(Campanha);
        existe.Open();
        found = existe.Field(0).AsInteger() > 0;
        existe.Close();
        if (found) {
            // When the opt-outs' table is not there, nobody has opted out yet.
            const QString descadastro =
                TRegistroDescadastro(Dao).TabelaExiste()
                    ? DescadastroSql::QuandoDescadastrado(QStringLiteral("c"), QStringLiteral("d.empresa"))
                    : QStringLiteral("null");
            contatos.SQL = QStringList{
                QStringLiteral(
                    "select c.codigo, c.nome, c.telefone, c.id_whatsap, c.validado, c.whatsapp, c.ativo,"),
                QStringLiteral("dc.enviado, dc.data, dc.hora, d.codigo as mensagem, d.titulo,"),
                descadastro + QStringLiteral(" as descadastro"),
                QStringLiteral("from whatsap_disparo d"),
                QStringLiteral("join whatsap_disparo_contatos dc on dc.disparo = d.codigo"),
                QStringLiteral("join whatsap_contatos c on c.codigo = dc.contato"),
                QStringLiteral("where d.campanha = :campanha"),
                QStringLiteral("order by d.codigo, c.nome, c.codigo")};
            contatos.DeclareField(QStringLiteral("codigo"), TFieldType::ftInteger);
            contatos.DeclareField(QStringLiteral("nome"), TFieldType::ftString, 100);
            contatos.DeclareField(QStringLiteral("telefone"), TFieldType::ftString, 16);
            contatos.DeclareField(QStringLiteral("id_whatsap"), TFieldType::ftString, 50);
            contatos.DeclareField(QStringLiteral("validado"), TFieldType::ftString, 1);
            contatos.DeclareField(QStringLiteral("whatsapp"), TFieldType::ftString, 1);
            contatos.DeclareField(QStringLiteral("ativo"), TFieldType::ftString, 1);
            contatos.DeclareField(QStringLiteral("enviado"), TFieldType::ftString, 1);
            contatos.DeclareField(QStringLiteral("data"), TFieldType::ftDate);
            contatos.DeclareField(QStringLiteral("hora"), TFieldType::ftTime);
            contatos.DeclareField(QStringLiteral("mensagem"), TFieldType::ftInteger);
            contatos.DeclareField(QStringLiteral("titulo"), TFieldType::ftString, 300);
            contatos.DeclareField(QStringLiteral("descadastro"), TFieldType::ftDateTime);
            contatos.ParamByName(QStringLiteral("campanha")).SetAsInteger(Campanha);
            contatos.Open();
            TDiarioEnvios diario(Dao);
            if (diario.TabelaExiste())
                for (const TTentativa &t : diario.UltimasTentativas(Campanha))
                    ultimas.insert({t.Disparo, t.Contato}, t);
        }
    } catch (const Exception &e) {
        throw Exception(
            QStringLiteral("Não foi possível ler a campanha %1: %2").arg(Campanha).arg(e.Message()));
    }
    if (!found)
        throw Exception(QStringLiteral("A campanha %1 não existe").arg(Campanha));

    Write(Saida, QByteArray("\xEF\xBB\xBF"));
    WriteLine(Saida,
              {QStringLiteral("Contato"), QStringLiteral("Nome"), QStringLiteral("Telefone"),
               QStringLiteral("Id WhatsApp"), QStringLiteral("Validado"), QStringLiteral("Tem WhatsApp"),
               QStringLiteral("Ativo"), QStringLiteral("Enviado"), QStringLiteral("Data do envio"),
               QStringLiteral("Hora do envio"), QStringLiteral("Mensagem"),
               QStringLiteral("Título da mensagem"), QStringLiteral("Resultado do último envio"),
               QStringLiteral("Motivo"), QStringLiteral("Data e hora da tentativa"),
               QStringLiteral("Mensagem enviada"), QStringLiteral("Entrega"), QStringLiteral("Descadastro")});
    for (contatos.First(); !contatos.Eof(); contatos.Next()) {
        auto text = [&](const char *name) { return contatos.FieldByName(QLatin1String(name)).AsString(); };
        const auto u = ultimas.constFind({text("mensagem").toInt(), text("codigo").toInt()});
        QStringList tentativa{QString(), QString(), QString(), QString(), QString()};
        if (u != ultimas.cend()) {
            const TTentativa &t = u.value();
            tentativa = {TextoEstado(t.Estado), t.Motivo, DataHora(t.Criado),
                         t.Mensagem > 0 ? QString::number(t.Mensagem) : QString(), NivelEntrega(t)};
        }
        WriteLine(Saida, QStringList{text("codigo"), text("nome"), text("telefone"), text("id_whatsap"),
                                     SimNaoDaLetra(text("validado")), SimNaoDaLetra(text("whatsapp")),
                                     SimNaoDaLetra(text("ativo")), EnvioDaLetra(text("enviado")),
                                     text("data"), text("hora"), text("mensagem"), text("titulo")} +
                             tentativa +
                             QStringList{Descadastro(contatos.FieldByName(QStringLiteral("descadastro")))});
    }
    contatos.Close();
}
