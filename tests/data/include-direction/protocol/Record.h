#pragma once
// Allowed: the layer below.
#include "platform/Base.h"
// Against the direction: the engine sits above the protocol.
#include "engine/Engine.h"
