// Routing of the animation timers to their tickers, and the stop of the
// animations that keep memory of their own. The display image and the
// window call these; formats/animation_routing.cpp answers them from the format
// table, so that image/ needs nothing of formats/.
#pragma once

#include "image/display_image.h"

// Calls the ticker that owns animation timer id. Returns 1 when id is one
// of the animation timers, 0 for any other id (which is ignored).
int RouteAnimationTimer(unsigned id);

// Ends the animation of the given kind through its format's ticker (stop 1),
// which frees what the animation keeps, such as the frames of the NeoChrome
// animation and the Cyber Paint sequence.
void StopAnimationData(AnimationKind kind);
