#pragma once
// Moved: the engine lives in engine/.
#include "engine/effects.h"
