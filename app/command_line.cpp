// Command-line splitting: space-separated tokens with double-quote grouping.
// A quote that ends a token does not open a new quoted one, so a word
// followed directly by a quoted phrase of two words gives three tokens.
#include "app/command_line.h"

#include <stdlib.h>
#include <string.h>

#include "app/app_state.h"

void SplitCommandLine(const char* text)
{
    memset(appState.args, 0, sizeof appState.args);
    if (!text) text = "";
    size_t length = strlen(text);
    appState.commandLineCopy = (char*)malloc(length + 2);
    if (!appState.commandLineCopy) return;
    memcpy(appState.commandLineCopy, text, length + 1);

    int slot = 0;
    char* p = appState.commandLineCopy;
    for (;;) {
        while (*p == ' ') p++;
        if (!*p) break;
        int quoted = *p == '"';
        if (quoted) p++;
        if (slot < ARG_SLOTS) appState.args[slot++] = p;
        while (*p && *p != '"' && (quoted || *p != ' ')) p++;
        if (!*p) break;
        *p++ = 0;
    }
}

void FreeCommandLine()
{
    free(appState.commandLineCopy);
    appState.commandLineCopy = nullptr;
    memset(appState.args, 0, sizeof appState.args);
}
