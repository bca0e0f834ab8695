// Animation timers: one fixed id per animation kind, each routed to the
// ticker of its format. A null ticker is a format that is not built in.
#include "image/animation.h"

#include <stdlib.h>

#include "formats/formats.h"
#include "res/resource.h"

struct AnimationTimer {
    unsigned id;
    void (*tick)();
};

// ORDER: one row per animation timer id of res/resource.h, IDT_NEO_CYCLE on.
static const AnimationTimer kAnimationTimers[] = {
    {IDT_NEO_CYCLE, TickNeoColourCycle},
    {IDT_NEO_ANIMATION, nullptr},
    {IDT_ART_CYCLE, nullptr},
    {IDT_TINY_CYCLE, TickTinyColourCycle},
    {IDT_CYBER_SEQUENCE, nullptr},
    {IDT_SPRITE_BANK, nullptr},
};
static_assert(sizeof kAnimationTimers / sizeof kAnimationTimers[0] == IDT_SPRITE_BANK - IDT_NEO_CYCLE + 1,
              "one row per animation timer");

int RouteAnimationTimer(unsigned id)
{
    for (const AnimationTimer& timer : kAnimationTimers) {
        if (timer.id != id) continue;
        if (timer.tick) timer.tick();
        return 1;
    }
    return 0;
}

void StopAnimationData(AnimationKind kind)
{
    switch (kind) {
    case ANIMATION_SPRITE_BANK:
        ReleaseFileBuffer();
        break;
    default:
        break;
    }
}
