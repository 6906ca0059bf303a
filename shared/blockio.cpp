// Block input and output for the two filters.
#include "shared/blockio.h"

#include <cerrno>
#include <unistd.h>

size_t Readblock(Inblock *b, FILE *in)
{
    // A stream with a descriptor is read through it, since the stream would wait for a whole
    // block; the stream itself has read nothing, so no byte is left behind in its buffer.
    int fd = fileno(in);
    if (fd < 0) {
        size_t n = fread(b->data, 1, BLOCKSIZE, in);
        if (n == 0 && ferror(in)) b->failed = true;
        return n;
    }
    for (;;) {
        ssize_t n = read(fd, b->data, BLOCKSIZE);
        if (n >= 0) return (size_t)n;
        if (errno != EINTR) {
            b->failed = true;
            return 0;
        }
    }
}

void Outinit(Outblock *o, FILE *out)
{
    o->out = out;
    o->len = 0;
    o->failed = false;
    int fd = fileno(out);
    o->interactive = fd >= 0 && isatty(fd);
}

int Outflush(Outblock *o)
{
    if (o->len > 0 && !o->failed && fwrite(o->data, 1, o->len, o->out) != o->len) o->failed = true;
    if (ferror(o->out)) o->failed = true;
    o->len = 0;
    return o->failed ? 1 : 0;
}
