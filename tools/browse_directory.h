// Browsing the shown picture's directory by key: 0 first file, -1 previous,
// 1 next.
#pragma once

void BrowseDirectory(int step);
