// The one check of the settings record, made after they are read and before
// anything uses them. Pure, so it is tested natively.
#include "settings/settings.h"

void ClampSettings(AppState* state)
{
    // The paint and the window fit scale by zoom; any stored value other
    // than double size means normal size.
    if (state->zoom != 2) state->zoom = 1;
    if (state->aspectCorrection != 0) state->aspectCorrection = 1;
}
