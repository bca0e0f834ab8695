// The speed test and the batch conversion. This build has neither: both
// commands do nothing.
#include "tools/process_directory.h"

void ProcessDirectory(int)
{
}
