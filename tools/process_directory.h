// The speed test and the batch conversion: every picture of a directory
// loaded and shown, and in batch mode written as a .bmp beside it.
#pragma once

enum ProcessDirectoryMode { PROCESS_SPEED_TEST = 0, PROCESS_BATCH_CONVERSION = 1 };

// Asks for a directory, then loads every entry of its listing in order
// within this one call, with colour cycling held off throughout. The speed
// test reports how many pictures were shown and how long it took; the
// batch conversion writes each picture as NAME.bmp beside it (NAME being the
// listed name up to its last dot) and reports how many were written, and how
// many could not be. A cancelled dialog or a directory that cannot be listed
// ends it without a text.
void ProcessDirectory(int mode);

// ProcessDirectory on the current directory, without asking for one.
void ProcessCurrentDirectory(int mode);
