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

// Makes the block of the depth the block of stream, empty; false when it has no memory,
// which counts as a stream that fails.
bool Start(Inblock *b, FILE *stream)
{
    if (!b->bytes) b->bytes = (char *)malloc(INBLOCK);
    b->stream = stream;
    b->next = b->end = b->bytes;
    b->ended = b->failed = b->bytes == nullptr;
    return b->bytes != nullptr;
}

// Reads more of the stream behind the unread bytes, which move to the front. One read takes
// what is there, as much as fits: a terminal or pipe hands over a line as soon as it is
// typed or written, and the line is taken then. A stream without a descriptor (one in
// memory) is read through stdio.
void Fill(Inblock *b)
{
    size_t have = (size_t)(b->end - b->next);
    memmove(b->bytes, b->next, have);
    b->next = b->bytes;
    b->end = b->bytes + have;
    int fd = fileno(b->stream);
    size_t room = INBLOCK - have;
    ssize_t got;
    if (fd >= 0) {
        do
            got = read(fd, b->end, room);
        while (got < 0 && errno == EINTR);
    } else {
        got = (ssize_t)fread(b->end, 1, room, b->stream);
        if (got == 0 && ferror(b->stream)) got = -1;
    }
    if (got > 0) {
        b->end += got;
    } else {
        // A failed read loses the part of a line read before it, as fgets does.
        b->ended = true;
        b->failed = got < 0;
        if (b->failed) b->end = b->next;
    }
}

} // namespace

bool Readline(Run *r)
{
    Inblock *b = &r->blocks[r->depth];
    if (b->stream != r->instream && !Start(b, r->instream)) return false;
    for (;;) {
        char *p = b->next;
        size_t have = (size_t)(b->end - p);
        // A line is at most LINESIZE - 1 bytes and its newline; a longer one comes in pieces.
        size_t piece = have < LINESIZE - 1 ? have : LINESIZE - 1;
        const char *nl = (const char *)memchr(p, '\n', piece);
        if (nl || have >= LINESIZE - 1 || (b->ended && have > 0)) {
            size_t len = nl ? (size_t)(nl - p) : piece;
            // A NUL ends the line where it stands, as it ends the string fgets fills.
            memcpy(r->inputline, p, len);
            r->inputline[len] = '\0';
            b->next = p + len + (nl != nullptr);
            return true;
        }
        if (b->ended) return false;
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
