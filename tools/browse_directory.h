// Browsing the shown picture's directory by key: Home, Page Up, Page Down.
#pragma once

// Opens the first file (step 0), the one before (-1) or the one after (1)
// the current file of the directory that holds currentPath, in the order
// the file system lists the directory. Directories are passed over; there is
// no wrap-around. The current file is the listed entry whose name equals the
// last part of currentPath exactly, case included; when there is none,
// steps -1 and 1 do nothing. A full currentPath first makes its directory
// the current one; entries are then opened by their bare names.
void BrowseDirectory(int step);
