// The program's version: the About box's, the one stored in the settings,
// and what the command-line tools print for --version.
#pragma once

#define PIXMOOR_VERSION "0.27"
#define PIXMOOR_VERSION_TEXT "Version " PIXMOOR_VERSION
