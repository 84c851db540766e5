#pragma once
// The game engine: objects, components, transforms, the frame loop and its clocks,
// scheduled steps, suspended routines, templates, views (scenes), the log and the
// seeded random source. Game code includes this umbrella, or the one header of the concern
// it needs.
//
// Conventions: y is up, +z is forward, +x is right. A yaw is in degrees, clockwise seen
// from above: yaw 0 faces +z and yaw 90 faces +x.

#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/handle.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/random.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/services.h"
#include "engine/template.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "engine/world.h"
