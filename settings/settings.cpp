// Registry settings under HKEY_CURRENT_USER\Software\Thornvale\Pixmoor.
// This build reads and writes nothing: the defaults of start-up stand.
#include "settings/settings.h"

void LoadSettings()
{
}

void SaveSettings()
{
}
