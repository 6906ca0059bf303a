// Inside the overstrike filter: the chunk path and what it shares with the byte runs.
#pragma once
#include "unstrike/unstrike.h"

#include <cstring>

constexpr int CHUNK = 64; // bytes of input decided at once on the chunk path

// Filters whole chunks from p on, as the byte runs would, while a chunk and the byte after it
// are in the block, the output has not failed and, in dash mode, the underline row has room for
// a chunk's characters. Returns where it stopped: nothing before it is pending.
const char *Filterchunks(Unstrike *u, const char *p, const char *end);

// For every set of eight bits, the eight entries of a line of dashes: '-' for a bit set, ' ' for
// one clear, the lowest bit's first.
struct Dasheight {
    char eight[256][8];
};

constexpr Dasheight Makedasheight()
{
    Dasheight d{};
    for (int m = 0; m < 256; m++)
        for (int i = 0; i < 8; i++)
            d.eight[m][i] = (m >> i & 1) != 0 ? '-' : ' ';
    return d;
}

alignas(64) inline constexpr Dasheight dasheight = Makedasheight();

// The 64 entries of a line of dashes for a word of the underline row, to out, eight at a time
// from the table.
struct Tabledashes {
    static void Dashes(char *out, uint64_t bits)
    {
        for (int i = 0; i < 8; i++)
            memcpy(out + 8 * i, dasheight.eight[bits >> 8 * i & 0xff], 8);
    }
};

// Writes the first n columns of the row as a line of dashes and a line end, and clears them. A
// word of the row goes whole, as the 64 entries E::Dashes makes of it: the loop over its bytes
// is of fixed length, and the entries past n are stored over by the line end and what follows.
template <class E> void Writerow(Outblock *o, uint64_t *rowbits, int n)
{
    if (o->len > BLOCKSIZE - (size_t)(n + 64 + 1)) Outflush(o);
    char *out = o->data + o->len;
    for (int w = 0; w * 64 < n; w++, out += 64) {
        E::Dashes(out, rowbits[w]);
        rowbits[w] = 0;
    }
    o->len += (size_t)n;
    o->data[o->len++] = '\n';
}

// After a line end has been written, and its line of dashes if it has one: the row and the
// underline flag emptied for the next line, and the line counted.
void Clearrow(Unstrike *u);

// After a line end has been written: the line of dashes when any column is underlined, and the
// row and the underline flag emptied for the next line.
void Endrow(Unstrike *u);
