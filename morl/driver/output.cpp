// The output primitives: every byte of formatted text reaches standard output here.
#include <cstdio>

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

void Putch(Morl *m, int c)
{
    if (m->run.outswitch != 0) return;
    putc(c, m->run.out);
    if (c == '\n') Checkoutput(m);
}

void Putstr(Morl *m, const char *s)
{
    if (m->run.outswitch == 0 && s) fputs(s, m->run.out);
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
