// Steps shared by the directory functions: choosing the directory and
// loading a listed entry by its bare name.
#pragma once

// Asks for any file in the wanted directory with the file dialog titled
// "Choose A Directory" and the picture filter, and makes the chosen file's
// folder the current directory, which the search then lists. Returns 1 when
// a file was chosen, 0 when the user cancelled or the folder cannot be
// entered.
int ChooseDirectory();

// Hands a listed name, relative to the current directory, to the loader
// (which lowercases the text it is given, so it gets a copy). Returns the
// loader's result.
int LoadListedFile(const char* name);
