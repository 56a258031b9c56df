#pragma once
// The options the program answers without starting: --help and --version print to standard output
// and end the program before it reads a setting, creates a folder or opens a window (the manual
// page is made from --help at build time).

// The exit status when the arguments ask for help or the version (the text is printed), or -1 when
// the program is to start.
int OpcaoInformativa(int argc, char *argv[]);
