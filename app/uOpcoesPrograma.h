#pragma once
// The program's command-line options. --help and --version print to standard output and end the
// program before it reads a setting, creates a folder or opens a window (the manual page is made
// from --help at build time); --headless runs a sender without a window.

#include <QString>

// The exit status when the arguments ask for help or the version (the text is printed), or -1 when
// the program is to start.
int OpcaoInformativa(int argc, char *argv[]);

struct TOpcoesPrograma
{
    bool SemJanela = false; // --headless
    int Campanha = 0;       // --campanha N (with --headless)
    QString Erro;           // not empty: the options are wrong, and this says why
};

// Reads --headless and --campanha N (or --campanha=N); other arguments are left to Qt.
TOpcoesPrograma LeOpcoesPrograma(int argc, char *argv[]);
