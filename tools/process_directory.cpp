// The speed test and the batch conversion arrive with the directory
// functions; until then the commands do nothing.
#include "tools/process_directory.h"

void ProcessDirectory(int)
{
}
