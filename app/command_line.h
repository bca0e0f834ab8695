// Splitting of the command line into the args table of AppState.
#pragma once

// Copies text into appState.commandLineCopy and points the slots of
// appState.args at its tokens. Tokens are separated by spaces only (a tab is
// part of a token); a token that starts with a double quote runs to the next
// double quote. Tokens past the 32nd are dropped. When the copy cannot be
// allocated, args stays empty.
void SplitCommandLine(const char* text);
// Frees the copy and clears args.
void FreeCommandLine();
