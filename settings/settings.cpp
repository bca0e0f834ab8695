// Registry settings under HKEY_CURRENT_USER\Software\Thornvale\Pixmoor.
// The registry layout arrives with the settings store; until then the
// defaults of start-up stand and nothing is written.
#include "settings/settings.h"

void LoadSettings()
{
}

void SaveSettings()
{
}
