// Reading the lines of an input stream: a block of bytes at a time, the lines found in it with
// memchr, each handed over as the reading loop has always seen it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "morl/morl.h"

namespace
{

// The block of the current stream, emptied when the stream is not the one it last held.
Inblock *Current(Run *r)
{
    Inblock *b = &r->blocks[r->depth];
    if (b->stream != r->instream) {
        b->stream = r->instream;
        b->start = b->end = 0;
        b->ended = b->failed = false;
    }
    return b;
}

// Reads more of the stream behind the unread bytes, which move to the front. One read takes
// what is there, as much as fits: a terminal or pipe hands over a line as soon as it is
// typed or written, and the line is taken then. A stream without a descriptor (one in
// memory) is read through stdio.
void Fill(Inblock *b)
{
    size_t have = b->end - b->start;
    if (b->start > 0) memmove(b->bytes, b->bytes + b->start, have);
    b->start = 0;
    b->end = have;
    int fd = fileno(b->stream);
    size_t room = INBLOCK - have;
    ssize_t got;
    if (fd >= 0) {
        do
            got = read(fd, b->bytes + have, room);
        while (got < 0 && errno == EINTR);
    } else {
        got = (ssize_t)fread(b->bytes + have, 1, room, b->stream);
        if (got == 0 && ferror(b->stream)) got = -1;
    }
    if (got > 0) {
        b->end += (size_t)got;
    } else {
        // A failed read loses the part of a line read before it, as fgets does.
        b->ended = true;
        b->failed = got < 0;
        if (b->failed) b->end = 0;
    }
}

} // namespace

bool Readline(Run *r)
{
    Inblock *b = Current(r);
    if (!b->bytes) {
        b->bytes = (char *)malloc(INBLOCK);
        if (!b->bytes) {
            b->ended = b->failed = true;
            return false;
        }
    }
    for (;;) {
        const char *p = b->bytes + b->start;
        size_t have = b->end - b->start;
        // A line is at most LINESIZE - 1 bytes and its newline; a longer one comes in pieces.
        size_t piece = have < LINESIZE - 1 ? have : LINESIZE - 1;
        const char *nl = (const char *)memchr(p, '\n', piece);
        if (nl || have >= LINESIZE - 1 || b->ended) {
            if (have == 0) return false;
            size_t len = nl ? (size_t)(nl - p) : piece;
            // A NUL ends the line where it stands, as it ends the string fgets fills.
            memcpy(r->inputline, p, len);
            r->inputline[len] = '\0';
            b->start += nl ? len + 1 : len;
            return true;
        }
        Fill(b);
    }
}

bool Inputfailed(const Run *r)
{
    return r->blocks[r->depth].failed;
}

void Endinput(Run *r)
{
    r->blocks[r->depth].stream = nullptr;
}
