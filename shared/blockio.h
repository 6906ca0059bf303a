// Block input and output for the two filters: an input read a block at a time, and an output
// gathered into a block and written whole.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstring>

enum {
    BLOCKSIZE = 65536, // bytes read at once, and bytes gathered before they are written
    BLOCKSLACK = 16,   // room after a block, for the readers' sentinels and for Outshort
};

// An input read a block at a time.
struct Inblock {
    char data[BLOCKSIZE + BLOCKSLACK];
    bool failed; // a read failed: the input ended there
};

// Reads the next block of in into b->data. Returns the number of bytes read; 0 at the end of
// the input, and also when reading failed (b->failed is set then). What a pipe or a terminal
// holds is taken as soon as it is there, as a byte-at-a-time reader would take it.
size_t Readblock(Inblock *b, FILE *in);

// An output gathered into a block.
struct Outblock {
    FILE *out;
    size_t len;       // bytes of data in use
    bool failed;      // a write to out failed: nothing more is written
    bool interactive; // out is a terminal: the caller writes what it has after each input block
    char data[BLOCKSIZE + BLOCKSLACK];
};

// Sets o up empty for out.
void Outinit(Outblock *o, FILE *out);

// Writes what o holds to its stream. Returns 1 once a write has failed, else 0.
int Outflush(Outblock *o);

inline void Outbyte(Outblock *o, char c)
{
    if (o->len == BLOCKSIZE) Outflush(o);
    o->data[o->len++] = c;
}

inline void Outbytes(Outblock *o, const char *p, size_t n)
{
    if (n > BLOCKSIZE - o->len) {
        Outflush(o);
        if (n > BLOCKSIZE) {
            if (!o->failed && fwrite(p, 1, n, o->out) != n) o->failed = true;
            return;
        }
    }
    memcpy(o->data + o->len, p, n);
    o->len += n;
}

// Appends n bytes from p, n at most BLOCKSLACK, when BLOCKSLACK bytes can be read from p (as
// they can inside an input block): a copy of constant size, the bytes past n stored over by
// what comes next.
inline void Outshort(Outblock *o, const char *p, size_t n)
{
    if (n > BLOCKSIZE - o->len) Outflush(o);
    memcpy(o->data + o->len, p, BLOCKSLACK);
    o->len += n;
}
