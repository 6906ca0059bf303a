// The overstrike filter: the first-argument rule, the pending byte and the underline row.
#include "unstrike/unstrike.h"
#include "shared/openinput.h"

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
    u->pending = 0;
    u->underline = 0;
    u->rowlen = 0;
    u->lineno = 0;
    u->in = in;
    u->out = out;
    u->err = err;
}

// Ends an output line: the line of dashes follows when any column is underlined.
static void Endline(Unstrike *u)
{
    putc_unlocked('\n', u->out);
    int16_t n = u->rowlen;
    while (n > 0 && u->row[n - 1] == ' ')
        n--;
    if (n > 0) {
        fwrite(u->row, 1, n, u->out);
        putc_unlocked('\n', u->out);
    }
    u->rowlen = 0;
    u->underline = 0;
    u->lineno = (int16_t)(u->lineno + 1);
}

int Emit(Unstrike *u, int c)
{
    if (c == '\n') {
        Endline(u);
        return 0;
    }
    putc_unlocked(c, u->out);
    if (u->mode != DASHMODE) return 0;
    if (u->rowlen >= UNDERLINEMAX) {
        Unstrikereport(u, "underline for line %d > %d characters", u->lineno, UNDERLINEMAX);
        return 1;
    }
    u->row[u->rowlen++] = u->underline ? '-' : ' ';
    u->underline = 0;
    return 0;
}

int Unstrikestream(Unstrike *u, FILE *in)
{
    int c, unchecked = OUTCHECK;
    u->pending = 0;
    while ((c = getc_unlocked(in)) != EOF) {
        // Standard output is looked at once a buffer's worth of input, so that a failed
        // output stops an endless input.
        if (--unchecked == 0) {
            if (ferror(u->out)) return 1;
            unchecked = OUTCHECK;
        }
        if (c == '\b') {
            // A character followed by a backspace is struck over, so it is never written.
            if (u->pending == '_') {
                if (u->mode == KEEPMODE) {
                    putc_unlocked('_', u->out);
                    putc_unlocked('\b', u->out);
                } else if (u->mode == DASHMODE) {
                    u->underline = 1;
                }
            }
            u->pending = 0;
            continue;
        }
        if (u->pending != 0 && Emit(u, u->pending) != 0) return 1;
        if (c == '\n') {
            Endline(u);
            c = 0;
        }
        u->pending = c; // a zero byte is no character, so it is dropped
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
    if (fflush(u->out) != 0 || ferror(u->out)) {
        Unstrikereport(u, "can't write standard output");
        return 1;
    }
    return status;
}

// An input that fails while it is read must not pass for one that ended: 1 after the report.
static int Readfailed(Unstrike *u, FILE *in, const char *name)
{
    if (!ferror(in)) return 0;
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
