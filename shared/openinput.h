// Opening an input file, shared by the three programs.
#pragma once
#include <cstdio>

// Opens a file for reading; null when it cannot be opened or is a directory. A directory
// opens but reads as nothing: it counts as an input that cannot be opened, so that it never
// passes for an empty one.
FILE *Openinput(const char *path);
