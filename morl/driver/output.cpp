// The output primitives: every byte of formatted text reaches standard output here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <stdio_ext.h>
#endif

#include "morl/morl.h"

// morl runs on one thread, so standard output is written without stdio's locking.
static bool Failed(FILE *f)
{
#ifdef __GLIBC__
    return ferror_unlocked(f) != 0;
#else
    return ferror(f) != 0;
#endif
}

static void Writebyte(FILE *f, int c)
{
#ifdef __GLIBC__
    putc_unlocked(c, f);
#else
    putc(c, f);
#endif
}

static void Writeblock(FILE *f, const char *s, size_t n)
{
#ifdef __GLIBC__
    fwrite_unlocked(s, 1, n, f);
#else
    fwrite(s, 1, n, f);
#endif
}

// Every written line is checked: once standard output fails, nothing more of the run can
// reach it, so the run ends at once instead of formatting the rest into the void.
static void Checkoutput(Morl *m)
{
    Run *r = &m->run;
    if (!Failed(r->out)) return;
    r->exiting = 1; // the final flush would fail again: one message is enough
    Diagnose(m, FATAL, PLAIN, " can't write standard output", nullptr);
}

// The output cap of MORL_MAXOUT: the bytes up to it are written, and the first byte past it
// ends the run.
static void Capreached(Morl *m)
{
    Diagnose(m, FATAL, PLAIN, " output limit reached", nullptr);
}

// Bytes of the run's buffer, or whole blocks straight from the caller, written where stdio
// would have written them; out has no buffer of its own by then, so this is one write. False
// when it failed.
static bool Sendblock(FILE *f, const char *s, size_t n)
{
    Writeblock(f, s, n);
    return !Failed(f);
}

// The bytes that do not fit in the run's buffer, taken as stdio's full buffering takes
// them: the buffer is filled and written, then as many whole blocks as there are are written
// straight from s in one write, and the rest waits in the buffer. After a failed write the
// rest is dropped, as stdio drops it. Kept out of line: it comes once a block, and inlined
// it would make every write save and restore the registers it needs.
[[gnu::noinline]] static void Overflow(Outblock *b, FILE *f, const char *s, size_t n)
{
    size_t room = b->size - b->fill;
    memcpy(b->bytes + b->fill, s, room);
    b->fill = 0;
    if (!Sendblock(f, b->bytes, b->size)) return;
    s += room;
    n -= room;
    size_t whole = n - n % b->size;
    if (whole > 0 && !Sendblock(f, s, whole)) return;
    memcpy(b->bytes, s + whole, n - whole);
    b->fill = n - whole;
}

// Writes n bytes through the run's buffer, or straight to out when it has none. A write that
// exactly fills the buffer leaves it full: stdio too writes its buffer only once a byte more
// comes.
static void Emit(Run *r, const char *s, size_t n)
{
    Outblock *b = &r->outblock;
    if (b->size == 0) {
        Writeblock(r->out, s, n);
    } else if (n <= b->size - b->fill) {
        // The fill is counted first, so that the copy is the last thing done here.
        char *at = b->bytes + b->fill;
        b->fill += n;
        memcpy(at, s, n);
    } else {
        Overflow(b, r->out, s, n);
    }
}

static void Emitbyte(Run *r, int c)
{
    Outblock *b = &r->outblock;
    if (b->size == 0) {
        Writebyte(r->out, c);
        return;
    }
    if (b->fill == b->size) {
        b->fill = 0;
        if (!Sendblock(r->out, b->bytes, b->size)) return; // stdio drops the byte too
    }
    b->bytes[b->fill++] = (char)c;
}

void Outputbuffer(Morl *m)
{
#ifdef __GLIBC__
    // Below 128 bytes stdio writes what does not fit straight out, whole or not; such a
    // buffer is left to it.
    Run *r = &m->run;
    size_t size = r->out ? __fbufsize(r->out) : 0;
    if (size < 128 || __flbf(r->out)) return;
    Outblock *b = &r->outblock;
    b->bytes = (char *)malloc(size);
    // The run's buffer takes the place of out's: out then writes what it is handed at once.
    if (!b->bytes || setvbuf(r->out, nullptr, _IONBF, 0) != 0) {
        free(b->bytes);
        b->bytes = nullptr;
        return;
    }
    b->size = size;
#else
    (void)m;
#endif
}

void Outputflush(Morl *m)
{
    Outblock *b = &m->run.outblock;
    if (b->fill > 0 && m->run.out) Writeblock(m->run.out, b->bytes, b->fill);
    b->fill = 0;
}

void Putch(Morl *m, int c)
{
    Run *r = &m->run;
    if (r->outswitch != 0) return;
    if (r->outleft >= 0) {
        if (r->outleft == 0) Capreached(m);
        r->outleft--;
    }
    Emitbyte(r, c);
    if (c == '\n') Checkoutput(m);
}

void Putstr(Morl *m, const char *s)
{
    if (s) Putbytes(m, s, strlen(s));
}

// Under the cap: the bytes up to it are written, and the run ends at the first one past it.
// Out of line, so that the one other write of Putbytes is the one made inline.
[[gnu::noinline]] static void Putcapped(Morl *m, const char *s, size_t n)
{
    Run *r = &m->run;
    if ((unsigned long long)r->outleft < n) {
        Emit(r, s, (size_t)r->outleft);
        r->outleft = 0;
        Capreached(m); // does not return
    }
    r->outleft -= (long long)n;
    Emit(r, s, n);
}

void Putbytes(Morl *m, const char *s, size_t n)
{
    Run *r = &m->run;
    if (r->outswitch != 0 || n == 0) return;
    if (r->outleft >= 0)
        Putcapped(m, s, n);
    else
        Emit(r, s, n);
}

void Putline(Morl *m, const char *s, size_t n)
{
    Putbytes(m, s, n);
    if (m->run.outswitch == 0) Checkoutput(m);
}

void Putblanks(Morl *m, int n)
{
    static const char blanks[] = "                                                                ";
    const int size = (int)sizeof blanks - 1;
    for (; n > 0; n -= size)
        Putbytes(m, blanks, (size_t)(n < size ? n : size));
}

void Putnewlines(Morl *m, int n)
{
    static const char newlines[] =
        "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
    const int size = (int)sizeof newlines - 1;
    // Under a cap, the cap and a failed write are told apart newline by newline.
    if (m->run.outleft >= 0) {
        for (; n > 0; n--)
            Putch(m, '\n');
        return;
    }
    if (n <= 0 || m->run.outswitch != 0) return;
    for (; n > 0; n -= size)
        Putbytes(m, newlines, (size_t)(n < size ? n : size));
    Checkoutput(m);
}

void Splittitle(const char *text, int16_t pageno, Titleparts *p)
{
    const char *percent = text ? strchr(text, '%') : nullptr;
    p->head = text ? text : "";
    p->headlen = percent ? (size_t)(percent - text) : strlen(p->head);
    p->rest = percent ? percent + 1 : "";
    p->restlen = percent ? strlen(p->rest) : 0;
    p->numberlen = percent ? (size_t)snprintf(p->number, sizeof p->number, "%d", pageno) : 0;
}

// The width of a title part once its first '%' is the page number; written when write is set.
int16_t Puttitle(Morl *m, const char *text, int16_t pageno, int write)
{
    if (text == nullptr) return 0;
    Titleparts p;
    Splittitle(text, pageno, &p);
    if (write) {
        Putbytes(m, p.head, p.headlen);
        Putbytes(m, p.number, p.numberlen);
        Putbytes(m, p.rest, p.restlen);
    }
    return (int16_t)(p.headlen + p.numberlen + p.restlen);
}
