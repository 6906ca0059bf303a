// The overstrike filter: the first-argument rule, the pending byte and the underline row.
#include "unstrike/unstrike.h"
#include "shared/openinput.h"
#include "unstrike/chunks.h"

#include <bit>
#include <cstdarg>
#include <cstring>

const char *Progname(const char *command)
{
    const char *p = strrchr(command, '/');
    if (p == nullptr) p = strrchr(command, '\\');
    return p == nullptr ? command : p + 1;
}

void Unstrikereport(Unstrike *u, const char *format, ...)
{
    fprintf(u->err, "%s: ", u->progname);
    va_list ap;
    va_start(ap, format);
    vfprintf(u->err, format, ap);
    va_end(ap);
    putc('\n', u->err);
}

void Unstrikeinit(Unstrike *u, const char *command, FILE *in, FILE *out, FILE *err)
{
    u->progname = Progname(command);
    u->mode = DASHMODE;
    u->kernel = AVX2KERNEL; // the kernels are in order of speed, and the portable one works
    while (!Kernelworks(u->kernel))
        u->kernel--;
    u->pending = 0;
    u->underline = 0;
    memset(u->rowbits, 0, sizeof u->rowbits);
    u->rowlen = 0;
    u->rowdash = 0;
    u->lineno = 0;
    u->in = in;
    u->out = out;
    u->err = err;
    u->input.failed = false;
    Outinit(&u->output, out);
}

void Clearrow(Unstrike *u)
{
    u->rowlen = 0;
    u->rowdash = 0;
    u->underline = 0;
    u->lineno = (int16_t)(u->lineno + 1);
}

void Endrow(Unstrike *u)
{
    if (u->rowdash > 0) Writerow<Tabledashes>(&u->output, u->rowbits, u->rowdash);
    Clearrow(u);
}

// Ends an output line: the line of dashes follows when any column is underlined.
static void Endline(Unstrike *u)
{
    Outbyte(&u->output, '\n');
    Endrow(u);
}

// Marks the column of the next character written in the underline row when the character is
// underlined.
static void Rowentry(Unstrike *u)
{
    if (u->underline) {
        u->rowbits[u->rowlen / 64] |= (uint64_t)1 << (u->rowlen % 64);
        u->rowdash = (int16_t)(u->rowlen + 1);
        u->underline = 0;
    }
}

int Emit(Unstrike *u, int c)
{
    if (c == '\n') {
        Endline(u);
        return 0;
    }
    Outbyte(&u->output, (char)c);
    if (u->mode != DASHMODE) return 0;
    if (u->rowlen >= UNDERLINEMAX) {
        Unstrikereport(u, "underline for line %d > %d characters", u->lineno, UNDERLINEMAX);
        return 1;
    }
    Rowentry(u);
    u->rowlen++;
    return 0;
}

// Emits n characters one at a time, for a run inside which the underline row fills up: up to
// the character that overflows it. Returns 1 after the overflow message.
[[gnu::noinline]] static int Emitslowly(Unstrike *u, const char *s, int n)
{
    for (int i = 0; i < n; i++)
        if (Emit(u, (unsigned char)s[i]) != 0) return 1;
    return 0;
}

// Emits n characters of an input block, none of them a line end, as n calls of Emit would.
// Returns 0, or 1 after the overflow message.
static inline int Emitrun(Unstrike *u, const char *s, int n)
{
    if (n == 0) return 0;
    if (u->mode == DASHMODE) {
        if (n > UNDERLINEMAX - u->rowlen) return Emitslowly(u, s, n);
        Rowentry(u);
        u->rowlen = (int16_t)(u->rowlen + n);
    }
    if (n <= BLOCKSLACK)
        Outshort(&u->output, s, n);
    else
        Outbytes(&u->output, s, n);
    return 0;
}

// A backspace after the character struck: that one is never written, and an underscore
// struck over underlines the next character (or is kept with its backspace in keep mode).
static void Backspace(Unstrike *u, int struck)
{
    if (struck != '_') return;
    if (u->mode == KEEPMODE)
        Outbytes(&u->output, "_\b", 2);
    else if (u->mode == DASHMODE)
        u->underline = 1;
}

// The first byte from p on that ends a run of characters: a backspace, a line end or a zero
// byte (a block is followed by zero bytes, so there is always one). Eight bytes are looked at
// together: a byte equal to b leaves a zero byte in w ^ (b in every byte), and
// (x - 0x01..) & ~x & 0x80.. is nonzero exactly when x has a zero byte, its lowest flag
// marking the first of them (the flags above it may be false).
static const char *Runend(const char *p)
{
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
        for (;; p += 8) {
            uint64_t w;
            memcpy(&w, p, 8);
            uint64_t bs = w ^ (ones * '\b'), nl = w ^ (ones * '\n');
            uint64_t zero = ((w - ones) & ~w) | ((bs - ones) & ~bs) | ((nl - ones) & ~nl);
            zero &= highs;
            if (zero != 0) return p + std::countr_zero(zero) / 8;
        }
    }
    while (*p != '\b' && *p != '\n' && *p != 0)
        p++;
    return p;
}

// A run of characters from p and the byte that ends it: each character of the run but the last
// is written, and the last one too unless a backspace strikes it over. Returns where the next
// run starts, or end when the last character waits for the next block, or nullptr after the
// overflow message.
static const char *Filterrun(Unstrike *u, const char *p, const char *end)
{
    const char *stop = Runend(p);
    if (stop == end) {
        if (stop > p) u->pending = (unsigned char)stop[-1];
        return Emitrun(u, p, (int)(stop - p) - (stop > p)) != 0 ? nullptr : end;
    }
    if (*stop == '\b') {
        if (stop > p) {
            if (Emitrun(u, p, (int)(stop - p - 1)) != 0) return nullptr;
            Backspace(u, (unsigned char)stop[-1]);
        }
    } else {
        if (Emitrun(u, p, (int)(stop - p)) != 0) return nullptr;
        if (*stop == '\n') Endline(u); // a zero byte is no character: it is dropped
    }
    return stop + 1;
}

int Unstrikestream(Unstrike *u, FILE *in)
{
    u->pending = 0;
    u->input.failed = false;
    size_t n;
    while ((n = Readblock(&u->input, in)) > 0) {
        const char *p = u->input.data, *end = p + n;
        memset(u->input.data + n, 0, BLOCKSLACK);
        // The character the last block ended with meets the byte after it.
        if (u->pending != 0) {
            if (*p == '\b') {
                Backspace(u, u->pending);
                p++;
            } else if (Emit(u, u->pending) != 0) {
                return 1;
            }
            u->pending = 0;
        }
        // Whole chunks where they fit, byte runs where they do not. A failed output stops the
        // filter at once, even on an endless input.
        while (p < end && !u->output.failed) {
            p = Filterchunks(u, p, end);
            if (u->output.failed) break;
            p = Filterrun(u, p, end);
            if (p == nullptr) return 1;
        }
        if (u->output.interactive) Outflush(&u->output);
        if (u->output.failed) return 1;
    }
    if (u->pending != 0) {
        if (Emit(u, u->pending) != 0) return 1;
        u->pending = 0;
        Endline(u);
    }
    return 0;
}

int Unstrikefinish(Unstrike *u, int status)
{
    if (Outflush(&u->output) != 0 || fflush(u->out) != 0 || ferror(u->out)) {
        Unstrikereport(u, "can't write standard output");
        return 1;
    }
    return status;
}

// An input that fails while it is read must not pass for one that ended: 1 after the report.
static int Readfailed(Unstrike *u, FILE *in, const char *name)
{
    if (!u->input.failed && !ferror(in)) return 0;
    Unstrikereport(u, "can't read %s", name);
    return 1;
}

int Unstrikerun(Unstrike *u, int argc, char *const argv[])
{
    int first = 1;
    if (argc > 1 && argv[1][0] == '-') {
        if (argv[1][1] == '\0') {
            u->mode = PLAINMODE;
        } else if (argv[1][1] == 'U') {
            u->mode = KEEPMODE;
        } else {
            fprintf(u->err, "%s usage: [-] [-U] [file]\n", u->progname);
            return Unstrikefinish(u, 1);
        }
        first = 2;
    }
    if (first >= argc) {
        int status = Unstrikestream(u, u->in);
        if (status == 0) status = Readfailed(u, u->in, "standard input");
        return Unstrikefinish(u, status);
    }
    for (int i = first; i < argc; i++) {
        FILE *f = Openinput(argv[i]);
        if (f == nullptr) {
            Unstrikereport(u, "can't open %s", argv[i]);
            return Unstrikefinish(u, 1);
        }
        int status = Unstrikestream(u, f);
        if (status == 0) status = Readfailed(u, f, argv[i]);
        fclose(f);
        if (status != 0) return Unstrikefinish(u, status);
    }
    return Unstrikefinish(u, 0);
}
