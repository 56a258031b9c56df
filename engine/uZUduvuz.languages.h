#pragma once
// The language sets of the message table and the switch between them.

#include "engine/uZUduvuz.Constant.h"
