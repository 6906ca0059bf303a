// The one reporter of morl: located and plain messages, and the output pass's reports.
#include <cstdarg>
#include <cstdio>

#include "morl/morl.h"

// An absent text prints as nothing.
static const char *Orempty(const char *s)
{
    return s ? s : "";
}

void Diagnosef(Morl *m, Severity severity, Form form, const char *format, ...)
{
    Run *r = &m->run;
    if (r->err) {
        if (form == LOCATED)
            fprintf(r->err, "%s: (%s, %d):", r->progname, r->filename ? r->filename : "(null)",
                    r->lineno);
        else
            fprintf(r->err, "%s:", r->progname);
        va_list ap;
        va_start(ap, format);
        vfprintf(r->err, format, ap);
        va_end(ap);
        if (form == LOCATED)
            fprintf(r->err, " - %s\n", r->inputline);
        else
            putc('\n', r->err);
    }
    if (severity == FATAL) Morlexit(m, 1);
    r->errflag = 1;
}

void Diagnose(Morl *m, Severity severity, Form form, const char *text1, const char *text2)
{
    Diagnosef(m, severity, form, "%s%s", Orempty(text1), Orempty(text2));
}

void Pass3report(Morl *m, int16_t len, const char *word, const char *text, int16_t number,
                 const char *message)
{
    Run *r = &m->run;
    if (len == CMD_MESSAGE) {
        // The message of .tm: the location pass2 hands over, and the text; no error.
        if (r->err)
            fprintf(r->err, "%s: (%s, %d) %s\n", r->progname, word ? word : "<none>", number,
                    text ? text : "<none>");
        return;
    }
    if (r->err)
        fprintf(r->err, "%s: pass3, len=%d, word=\"%s\", sarg=\"%s\", narg=%d%s%s\n", r->progname,
                len, Orempty(word), Orempty(text), number, message ? " - " : "", Orempty(message));
    r->errflag = 1;
}
