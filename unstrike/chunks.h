// Inside the overstrike filter: the chunk path and what it shares with the byte runs.
#pragma once
#include "unstrike/unstrike.h"

constexpr int CHUNK = 64; // bytes of input decided at once on the chunk path

// Filters whole chunks from p on, as the byte runs would, while a chunk and the byte after it
// are in the block, the output has not failed and, in dash mode, the underline row has room for
// a chunk's characters. Returns where it stopped: nothing before it is pending.
const char *Filterchunks(Unstrike *u, const char *p, const char *end);

// After a line end has been written: the line of dashes when any column is underlined, and the
// row and the underline flag emptied for the next line.
void Endrow(Unstrike *u);
