#include "app/funcoes.h"

QString VersaoExe()
{
    return QStringLiteral(TALVECAST_VERSION);
}
