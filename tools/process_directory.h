// The speed test and the batch conversion: every picture of a directory
// loaded and shown, and in batch mode written as a .bmp beside it.
#pragma once

enum ProcessDirectoryMode { PROCESS_SPEED_TEST = 0, PROCESS_BATCH_CONVERSION = 1 };

void ProcessDirectory(int mode);
