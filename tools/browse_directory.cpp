// Directory browsing by key. This build has no directory browsing: every
// step leaves the shown picture as it is.
#include "tools/browse_directory.h"

void BrowseDirectory(int)
{
}
