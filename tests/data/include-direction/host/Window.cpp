// Against the direction: around the order through the parent folder, and into the tests.
#include "../app/Main.h"
#include "tests/support/Helper.h"

#include <QString>
