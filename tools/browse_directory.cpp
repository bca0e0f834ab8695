// Directory browsing arrives with the directory functions.
#include "tools/browse_directory.h"

void BrowseDirectory(int)
{
}
