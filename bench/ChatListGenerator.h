/*
 * Writes one JSON object, {"result":[...]}, by joining strings chat by chat until the target size
 * is reached. The variation comes from a single seeded generator drawn through pick and number, so
 * adding or removing a draw changes the data that follows it. The drawn id and time of a chat are
 * reused in its key, contact, group data and messages, which keeps the parts of a chat consistent.
 */
#pragma once
// Generates a chat list reply (the inner text of an all-chats reply) of about the requested size,
// shaped like what the page sends: chats with contact, last key, presence and, for groups, the group
// data; messages with sender, media data, accents and escapes. Deterministic for a given size.

#include <QByteArray>
#include <QString>

#include <random>

// The size is checked only between chats, so the result passes the target by the rest of the last
// chat. A target of 11 or less, the length of the opening text, gives the empty list
// {"result":[]}.
inline QByteArray GenerateChatList(qsizetype PTargetBytes)
{
    std::mt19937 rng(20261214);
    // Gives 0 to n - 1, and n must be above 0. The plain modulo yields the same values with every
    // standard library, which std::uniform_int_distribution does not promise.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Thirteen digits: 55, an area code from 11 to 98, a 9 and eight more digits.
    auto number = [&](void) {
        return QByteArray("55") + QByteArray::number(11 + pick(88)) + "9" +
               QByteArray::number(10000000 + pick(89999999));
    };
    // These go into the JSON as they stand, so each must already be escaped: the doubled backslash
    // leaves \n as two characters in the output. The count must match pick(7) below.
    static const char *const bodies[] = {
        "Olá, bom dia! Gostaria de saber o preço do produto.",
        "Pode me enviar o catálogo?",
        "Obrigado pelo atendimento \\u2764",
        "Qual o prazo de entrega para São Paulo?",
        "Segue o comprovante em anexo.\\nAguardo confirmação.",
        "Vocês têm \\\"promoção\\\" esta semana?",
        "ok",
    };
    QByteArray out;
    // The spare 64 KiB holds the chat that crosses the target, so the buffer need not grow at the
    // end.
    out.reserve(PTargetBytes + 65536);
    out += "{\"result\":[";
    int chat = 0;
    while (out.size() < PTargetBytes) {
        // About one chat in six is a group, which changes the id's ending, the kind and the flags,
        // and adds the group data.
        const bool group = pick(6) == 0;
        const QByteArray me = "5511900000000@c.us";
        const QByteArray id =
            group ? QByteArray("120363") + QByteArray::number(100000000 + pick(899999999)) + "@g.us"
                  : number() + "@c.us";
        // Seconds; the draw spreads the chats over a little under seven days.
        const qint64 t = 1702000000 + pick(600000);
        // Puts a comma before each chat but the first. The increment also makes the count start at
        // 1 for the names: "Cliente 1".
        if (chat++)
            out += ',';
        // The chat object stays open at the end of this expression, because the group data and
        // messages are still to be added.
        out += "{\"id\":\"" + id + "\",\"pendingMsgs\":false,\"lastReceivedKey\":{\"_serialized\":\"false_" +
               id + "_3EB0" + QByteArray::number(pick(1 << 30), 16).toUpper() +
               "\",\"fromMe\":false,\"id\":\"3EB0" + QByteArray::number(pick(1 << 30), 16).toUpper() +
               "\",\"remote\":\"" + id + "\"},\"t\":" + QByteArray::number(t) +
               ",\"unreadCount\":" + QByteArray::number(pick(5)) +
               ",\"archive\":false,\"isReadOnly\":false,\"modifyTag\":" + QByteArray::number(pick(100000)) +
               ",\"muteExpiration\":0,\"notSpam\":true,\"pin\":0,\"msgs\":null,\"kind\":\"" +
               (group ? "group" : "chat") + "\",\"isGroup\":" + (group ? "true" : "false") +
               ",\"contact\":{\"id\":\"" + id + "\",\"name\":\"Cliente " + QByteArray::number(chat) +
               "\",\"pushname\":\"João " + QByteArray::number(pick(1000)) +
               "\",\"type\":\"in\",\"isMe\":false,\"isMyContact\":true,\"isUser\":" +
               (group ? "false" : "true") +
               ",\"isWAContact\":true,\"labels\":[],\"formattedName\":\"+55 11 9" +
               QByteArray::number(1000 + pick(8999)) + "-" + QByteArray::number(1000 + pick(8999)) +
               "\",\"profilePicThumbObj\":{\"eurl\":\"https://pps.example.net/v/t61.24694-24/" +
               QByteArray::number(pick(1 << 30)) + "_n.jpg\",\"id\":\"" + id + "\",\"tag\":\"" +
               QByteArray::number(1600000000 + pick(100000000)) + "\"}},\"presence\":{\"id\":\"" + id +
               "\",\"chatstates\":[]}";
        if (group) {
            out += ",\"groupMetadata\":{\"id\":\"" + id +
                   "\",\"creation\":" + QByteArray::number(t - 9000000) + ",\"owner\":\"" + me +
                   "\",\"desc\":\"Grupo de clientes\",\"restrict\":false,\"participants\":[";
            // From 3 to 22 participants; the first one is the admin.
            const int n = 3 + pick(20);
            for (int p = 0; p < n; ++p)
                out += QByteArray(p ? "," : "") + "{\"id\":\"" + number() +
                       "@c.us\",\"isAdmin\":" + (p == 0 ? "true" : "false") + ",\"isSuperAdmin\":false}";
            out += "],\"pendingParticipants\":[]}";
        }
        out += ",\"messages\":[";
        // From 1 to 12, so no chat has an empty message list.
        const int messages = 1 + pick(12);
        for (int m = 0; m < messages; ++m) {
            const bool fromMe = pick(3) == 0;
            const bool media = pick(5) == 0;
            // The sender; "to" below takes the other side, and "self" and the id's prefix follow
            // the same flag.
            const QByteArray from = fromMe ? me : id;
            if (m)
                out += ',';
            // Times run from oldest to newest, a minute apart: three messages get t - 180, t - 120
            // and t - 60.
            out +=
                "{\"id\":\"" + QByteArray(fromMe ? "true_" : "false_") + id + "_3EB0" +
                QByteArray::number(pick(1 << 30), 16).toUpper() + "\",\"body\":\"" +
                (media ? QByteArray("/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDA")
                       : QByteArray(bodies[pick(7)])) +
                "\",\"type\":\"" + (media ? "image" : "chat") +
                "\",\"t\":" + QByteArray::number(t - 60 * (messages - m)) +
                ",\"notifyName\":\"Cliente\",\"from\":\"" + from + "\",\"to\":\"" + (fromMe ? id : me) +
                "\",\"self\":\"" + (fromMe ? "out" : "in") + "\",\"ack\":" + QByteArray::number(pick(4)) +
                ",\"invis\":false,\"isNewMsg\":true,\"star\":false,\"recvFresh\":true,\"broadcast\":false," +
                "\"mentionedJidList\":[],\"isForwarded\":false,\"labels\":[],\"sender\":{\"id\":\"" + from +
                "\",\"pushname\":\"Maria\",\"formattedName\":\"Maria "
                "Souza\",\"isBusiness\":false,\"isEnterprise\":false,"
                "\"isMyContact\":true,\"isUser\":true,\"isWAContact\":true,\"labels\":[],"
                "\"profilePicThumbObj\":{\"id\":\"" +
                from + "\"}},\"timestamp\":" + QByteArray::number(t) +
                ",\"isGroupMsg\":" + (group ? "true" : "false") +
                ",\"isMMS\":false,\"isMedia\":" + (media ? "true" : "false") +
                ",\"isNotification\":false,\"isPSA\":false,\"chatId\":\"" + id + "\",\"quotedMsgObj\":null";
            // Media messages get a caption, file fields and filled media data; the others still
            // carry the mediaData key, as an empty object.
            if (media)
                out +=
                    ",\"caption\":\"Foto do "
                    "produto\",\"mimetype\":\"image/jpeg\",\"filehash\":\"k8Vp0wQ2dN1L5y=\","
                    "\"size\":" +
                    QByteArray::number(20000 + pick(200000)) +
                    ",\"mediaKeyTimestamp\":" + QByteArray::number(t) +
                    ",\"mediaData\":{\"type\":\"image\",\"mediaStage\":\"RESOLVED\",\"size\":48213,"
                    "\"mimetype\":\"image/jpeg\",\"fullHeight\":1280,\"fullWidth\":960,\"aspectRatio\":0.75,"
                    "\"animationDuration\":0,\"animatedAsNewMsg\":false,\"preview\":{\"_retainCount\":1,"
                    "\"_inAutoreleasePool\":false,\"released\":false}}";
            else
                out += ",\"mediaData\":{}";
            out += '}';
        }
        // Closes the message array and the chat object opened above.
        out += "]}";
    }
    out += "]}";
    return out;
}
