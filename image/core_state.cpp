// The core's record of its front end's view and current file.
#include "image/core_state.h"

CoreState coreState = {1, 1, 1, std::string()};

void SetDefaultCoreState()
{
    coreState.zoom = 1;
    coreState.aspectCorrection = 1;
    coreState.cyclingAllowed = 1;
    coreState.currentPath.clear();
}
