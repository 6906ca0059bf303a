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
    memset(u->row, ' ', sizeof u->row);
    u->rowlen = 0;
    u->rowdash = 0;
    u->lineno = 0;
    u->in = in;
    u->out = out;
    u->err = err;
    u->input.failed = false;
    Outinit(&u->output, out);
}

// Ends an output line: the line of dashes follows when any column is underlined.
static void Endline(Unstrike *u)
{
    Outbyte(&u->output, '\n');
    int16_t n = u->rowdash;
    if (n > 0) {
        Outbytes(&u->output, u->row, n);
        Outbyte(&u->output, '\n');
        memset(u->row, ' ', n);
    }
    u->rowlen = 0;
    u->rowdash = 0;
    u->underline = 0;
    u->lineno = (int16_t)(u->lineno + 1);
}

// Puts the entry of the next character written into the underline row: a dash when the
// character is underlined (the blank is there already).
static void Rowentry(Unstrike *u)
{
    if (u->underline) {
        u->row[u->rowlen] = '-';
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

// Filters one block of input in the given mode: the steps of a byte, done with as few
// branches as the bytes allow, since backspaces come and go too irregularly to be guessed.
// The state the steps share is kept in locals and put back into the run record around every
// call that reads it there. Returns 0, or 1 after the overflow message or once the output
// has failed.
template <int Mode> static int Strikeblock(Unstrike *u, const char *p, const char *end)
{
    Outblock *o = &u->output;
    char *out = o->data;
    size_t len = o->len;
    int pending = u->pending, underline = u->underline;
    char *row = u->row;
    int rowlen = u->rowlen, rowdash = u->rowdash;
    int status = 0;
    for (; p < end; p++) {
        if (len > BLOCKSIZE - 3) { // room for what one byte may store
            o->len = len;
            if (Outflush(o) != 0) {
                status = 1;
                break;
            }
            len = 0;
        }
        int c = (unsigned char)*p;
        bool backspace = c == '\b';
        bool struckunderscore = backspace & (pending == '_');
        // The pending character is written unless this byte strikes it over. The byte is
        // stored in any case and counted only when it is written.
        bool write = (pending != 0) & !backspace;
        out[len] = (char)pending;
        len += write;
        if constexpr (Mode == KEEPMODE) {
            out[len] = '_';
            out[len + 1] = '\b';
            len += 2 * struckunderscore;
        }
        if constexpr (Mode == DASHMODE) {
            if (write & (rowlen >= UNDERLINEMAX)) {
                o->len = len;
                Unstrikereport(u, "underline for line %d > %d characters", u->lineno, UNDERLINEMAX);
                status = 1;
                break;
            }
            // The entry of the character written: the row is blank past its entries in use, so
            // a blank may be stored in any case. (Sums in place of choices, which would be
            // compiled to branches.)
            int dash = write & (underline != 0);
            row[rowlen] = (char)(' ' + dash * ('-' - ' '));
            rowdash += dash * (rowlen + 1 - rowdash);
            rowlen += write;
            underline = (underline & !write) | struckunderscore;
        }
        pending = c & -(int)!backspace; // a zero byte is no character, so it is dropped
        if (c == '\n') {
            o->len = len;
            u->rowlen = (int16_t)rowlen;
            u->rowdash = (int16_t)rowdash;
            Endline(u);
            len = o->len;
            pending = underline = rowlen = rowdash = 0;
        }
    }
    o->len = len;
    u->pending = pending;
    u->underline = underline;
    u->rowlen = (int16_t)rowlen;
    u->rowdash = (int16_t)rowdash;
    return status;
}

int Unstrikestream(Unstrike *u, FILE *in)
{
    u->pending = 0;
    u->input.failed = false;
    size_t n;
    while ((n = Readblock(&u->input, in)) > 0) {
        const char *p = u->input.data;
        int status = u->mode == DASHMODE   ? Strikeblock<DASHMODE>(u, p, p + n)
                     : u->mode == KEEPMODE ? Strikeblock<KEEPMODE>(u, p, p + n)
                                           : Strikeblock<PLAINMODE>(u, p, p + n);
        if (status != 0) return 1;
        if (u->output.interactive && Outflush(&u->output) != 0) return 1;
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
