// The output primitives: every byte of formatted text reaches standard output here.
#include <cstdio>
#include <cstring>

#include "morl/morl.h"

// Every written line is checked: once standard output fails, nothing more of the run can
// reach it, so the run ends at once instead of formatting the rest into the void.
static void Checkoutput(Morl *m)
{
    Run *r = &m->run;
    if (!ferror(r->out)) return;
    r->exiting = 1; // the final flush would fail again: one message is enough
    Diagnose(m, FATAL, PLAIN, " can't write standard output", nullptr);
}

// The output cap of MORL_MAXOUT: the bytes up to it are written, and the first byte past it
// ends the run.
static void Capreached(Morl *m)
{
    Diagnose(m, FATAL, PLAIN, " output limit reached", nullptr);
}

void Putch(Morl *m, int c)
{
    Run *r = &m->run;
    if (r->outswitch != 0) return;
    if (r->outleft >= 0) {
        if (r->outleft == 0) Capreached(m);
        r->outleft--;
    }
    putc(c, r->out);
    if (c == '\n') Checkoutput(m);
}

void Putstr(Morl *m, const char *s)
{
    Run *r = &m->run;
    if (r->outswitch != 0 || !s) return;
    if (r->outleft < 0) {
        fputs(s, r->out);
        return;
    }
    size_t n = strlen(s);
    size_t k = (unsigned long long)r->outleft < n ? (size_t)r->outleft : n;
    fwrite(s, 1, k, r->out);
    r->outleft -= (long long)k;
    if (k < n) Capreached(m);
}

// The width of a title part once its first '%' is the page number; written when write is set.
int16_t Puttitle(Morl *m, const char *text, int16_t pageno, int write)
{
    if (text == nullptr) return 0;
    int count = 0;
    const char *p = text;
    for (; *p && *p != '%'; p++, count++)
        if (write) Putch(m, (unsigned char)*p);
    if (*p == '\0') return (int16_t)count;
    char digits[8];
    snprintf(digits, sizeof digits, "%d", pageno);
    for (const char *d = digits; *d; d++, count++)
        if (write) Putch(m, *d);
    for (p++; *p; p++, count++)
        if (write) Putch(m, (unsigned char)*p);
    return (int16_t)count;
}
