#include "app/uOpcoesPrograma.h"

#include <cstdio>
#include <cstring>

namespace {

const char Help[] = "Usage: talvecast [--help | --version]\n"
                    "\n"
                    "Talvecast sends a business's marketing campaigns over WhatsApp Web, checks which\n"
                    "contacts' numbers have a WhatsApp account and turns incoming chats into bot\n"
                    "sessions. It reads the campaigns from the MySQL/MariaDB database named in ERP.INI\n"
                    "and drives the web client named in ConfZUduvuz.ini in an embedded browser.\n"
                    "\n"
                    "Options:\n"
                    "  --help       print this help and exit\n"
                    "  --version    print the version and exit\n"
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
