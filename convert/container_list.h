// --list: what is inside disk images and archives, and what the loader
// would do with each file, without converting anything.
#pragma once

#include <stdio.h>

#include <string>

// Prints to out one line for the container at path, then one per file in
// it: its size, its path inside (control bytes escaped) and the format it
// is shown as or why not. What is damaged, and a container that cannot be
// listed, is said on stderr with the program's name. Returns 1 when the
// container opened undamaged, else 0.
int PrintContainerList(const std::string& path, FILE* out);
