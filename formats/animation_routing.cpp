// Animation timers: each id goes to the ticker of the format row that owns
// it; the stop of the shown animation goes to the row of its kind
// (image/animation.h declares both for the display image and the window).
#include "image/animation.h"

#include "formats/format_table.h"

int RouteAnimationTimer(unsigned id)
{
    const FormatRow* format = FormatForTimer(id);
    if (!format) return 0;
    if (format->tick) format->tick(0);
    return 1;
}

void StopAnimationData(AnimationKind kind)
{
    const FormatRow* format = FormatForKind(kind);
    if (format && format->tick) format->tick(1);
}
