#pragma once
// Allowed: its own layer and the layers below.
#include "engine/Settings.h"
#include "platform/Base.h"
#include "protocol/Record.h"
