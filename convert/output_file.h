// Writing an output file whole or not at all.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Writes bytes to path: first to a new temporary file in path's folder,
// then moved to path. Without replace an existing file at path stays and
// the write fails. Returns 1; 0 with *error, and no file left behind
// (neither the temporary nor a part of path).
int WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, int replace, std::string* error);

// Makes the folder of path and the folders above it that are missing.
// Returns 1, or 0 with *error.
int MakeParentFolders(const std::string& path, std::string* error);

// 1 when something exists at path.
int PathExists(const std::string& path);

// The prefix of the temporary files: a folder walk skips them.
extern const char kTemporaryPrefix[];
