// Routing of the animation timers to their tickers, and the stop of the
// animations that keep memory of their own.
#pragma once

#include "image/display_image.h"

// Calls the ticker that owns animation timer id. Returns 1 when id is one
// of the animation timers, 0 for any other id (which is ignored).
int RouteAnimationTimer(unsigned id);

// Frees the memory kept by a running animation of the given kind: the frame
// data of the NeoChrome animation and the Cyber Paint sequence, the file
// buffer the sprite bank reads.
void StopAnimationData(AnimationKind kind);
