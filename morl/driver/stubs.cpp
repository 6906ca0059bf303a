// Placeholders until the driver lands.
#include <cstdlib>
#include <cstring>

#include "morl/morl.h"

const char *const Patterntext[NPATTERNS] = {};
void Morlinit(Morl *m, const char *progname, FILE *in, FILE *out, FILE *err)
{
    memset(m, 0, sizeof *m);
    m->run.progname = progname ? progname : "morl";
    m->run.in = in;
    m->run.out = out;
    m->run.err = err;
}
int16_t Setupshared(Morl *m) { return m->run.errflag; }
int Morlmain(Morl *, int, char **) { return 0; }
void Morlexit(Morl *m, int status) { fflush(m->run.out); exit(status); }
void Diagnose(Morl *, int16_t, int16_t, const char *, const char *) {}
void Pass3report(Morl *, int16_t, const char *, const char *, int16_t, const char *) {}
void Callinit(Callstate *) {}
void pass1(Morl *, const char *) {}
void Invoke(Morl *, const char *) {}
void Putch(Morl *, int) {}
void Putstr(Morl *, const char *) {}
int16_t Puttitle(Morl *, const char *, int16_t, int) { return 0; }
