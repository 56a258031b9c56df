#include "app/uOpcoesPrograma.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>

namespace {

const char Help[] = "Usage: talvecast [--help | --version | --headless --campanha N]\n"
                    "\n"
                    "Talvecast sends a business's marketing campaigns over WhatsApp Web, checks which\n"
                    "contacts' numbers have a WhatsApp account and turns incoming chats into bot\n"
                    "sessions. It reads the campaigns from the MySQL/MariaDB database named in ERP.INI\n"
                    "and drives the web client named in ConfZUduvuz.ini in an embedded browser.\n"
                    "\n"
                    "Options:\n"
                    "  --help       print this help and exit\n"
                    "  --version    print the version and exit\n"
                    "  --headless   send campaign N without a window (on a server): the QR code\n"
                    "               and the log on standard output, the login saved in ERP.INI\n"
                    "  --campanha N the campaign the sender without a window sends\n"
                    "\n"
                    "Exit status of --headless: 0 the campaign is closed (or the program was asked\n"
                    "to end: SIGTERM, SIGINT, SIGHUP), 3 the run ended with contacts still open,\n"
                    "64 wrong options, 69 database or browser unavailable (try again later),\n"
                    "78 no saved login, login refused, campaign missing or paused, or the\n"
                    "number's sends paused automatically (an operator starts them again).\n"
                    "\n"
                    "Files:\n"
                    "  ~/.config/talvecast/ERP.INI\n"
                    "          database connection and remembered login\n"
                    "  ~/.config/talvecast/ConfZUduvuz.ini\n"
                    "          web client address, page script address, browser settings\n"
                    "  ~/.local/share/talvecast/\n"
                    "          the page script js.abr, browser profile and cache, console logs\n"
                    "\n"
                    "A copy run from a writable folder of its own keeps these files beside the program.\n"
                    "The demo (talvecast-demo) tries the program out without a database of one's own.\n";

} // namespace

int OpcaoInformativa(int argc, char *argv[])
{
    // The scan starts at 1 because argv[0] is the program's name. The first match wins, wherever
    // it stands: "--campanha x --help" prints the help and returns 0, although the campaign number
    // is wrong.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Help, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("talvecast %s\n", TALVECAST_VERSION);
            return 0;
        }
    }
    return -1;
}

TOpcoesPrograma LeOpcoesPrograma(int argc, char *argv[])
{
    TOpcoesPrograma opcoes;
    bool campanhaDada = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        QByteArray valor;
        if (arg == "--headless") {
            opcoes.SemJanela = true;
            continue;
        }
        if (arg == "--campanha") {
            if (i + 1 >= argc) {
                opcoes.Erro = QStringLiteral("--campanha precisa do número da campanha");
                return opcoes;
            }
            // The value is consumed here, whatever it looks like, so the loop does not meet it
            // again. "--campanha --headless" therefore takes "--headless" as the number, and the
            // conversion below refuses it.
            valor = QByteArray(argv[++i]);
        } else if (arg.startsWith("--campanha=")) {
            // sizeof counts the terminating zero, so the subtraction gives the 11 characters of
            // the prefix: "--campanha=12" leaves "12". A bare "--campanha=" leaves an empty value,
            // which toInt refuses.
            valor = arg.mid(int(sizeof("--campanha=") - 1));
        } else {
            continue;
        }
        // toInt clears ok for text and for numbers too large for an int; the second test refuses
        // "0" and "-5", which convert well. The first bad value ends the reading, while among good
        // repeated ones the last wins.
        bool ok = false;
        opcoes.Campanha = valor.toInt(&ok);
        if (!ok || opcoes.Campanha <= 0) {
            opcoes.Erro =
                QStringLiteral("número de campanha inválido: \"%1\"").arg(QString::fromLocal8Bit(valor));
            return opcoes;
        }
        campanhaDada = true;
    }
    // The two options are checked against each other only after the whole line is read, so their
    // order does not matter.
    if (campanhaDada && !opcoes.SemJanela)
        opcoes.Erro = QStringLiteral("--campanha só vale com --headless (na janela, escolha a campanha na "
                                     "página \"Campanhas\")");
    else if (opcoes.SemJanela && !campanhaDada)
        opcoes.Erro = QStringLiteral("--headless precisa de --campanha N");
    return opcoes;
}
