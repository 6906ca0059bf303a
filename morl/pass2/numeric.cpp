// The requests with numeric arguments: parameter registers, spacing, tab stops, .nr.
#include <cstring>

#include "morl/morl.h"
#include "morl/pass2/internal.h"

namespace
{

// The parameter requests: .ll .ls .in .ti .po .pl. A relative value is taken from the
// register's own current value, which the output pass never reports back.
void Parameter(Morl *m, const char *req, const Numargs *a, double unit)
{
    int16_t i = Seekparm(m, req);
    if (i < 0) return;
    Parmreg *r = &m->tab.parms[i];
    int16_t v;
    char sign[2] = {0, 0};
    if (a->n == 0) {
        v = r->prev;
    } else {
        sign[0] = a->arg[0].sign;
        double d = a->arg[0].signedvalue / unit;
        if (a->arg[0].sign != 0 && strncmp(req, "ti", 2) != 0) d += r->cur;
        v = To16(d);
    }
    r->prev = r->cur;
    r->cur = v;
    pass3(m, CMD_BREAK, r->word, sign, v);
}

// Lines of the first argument, rounded up from a hundredth of a line.
int16_t Lines(Morl *m, const Numargs *a, int16_t none)
{
    if (a->n == 0) return none;
    return To16(a->arg[0].value / m->run.lineunit + 0.99);
}

void Reqnr(Morl *m, const char *namefield, const char *argtext)
{
    Numargs a;
    if (!Evalargs(m, argtext, m->run.ufactor, &a)) return;
    char name[3] = {namefield[0], namefield[1], 0};
    if (name[1] == ' ' || name[1] == '\t') name[1] = 0;
    int16_t v = 0;
    if (a.n > 0 && a.arg[0].sign == 0) {
        v = To16(a.arg[0].value);
    } else if (a.n > 0) {
        int16_t i = Seeknum(m, name, 0, 0);
        double cur = i >= 0 ? m->tab.nums[i].value : 0;
        v = To16(cur + a.arg[0].signedvalue);
    }
    Seeknum(m, name, v, 1);
}

void Reqta(Morl *m, const Numargs *a)
{
    double pos = 0;
    for (int k = 0; k < a->n; k++) {
        if (a->arg[k].sign == 0)
            pos = a->arg[k].value;
        else
            pos += a->arg[k].signedvalue;
        m->text.tabs[k] = To16(pos / m->run.widthunit);
    }
    m->text.ntabs = a->n;
}

} // namespace

void Numericrequest(Morl *m, const char *line)
{
    const char *req = line + 1;
    // The arguments follow the two request letters, with or without a blank between.
    const char *after = line[1] && line[2] ? line + 3 : line + strlen(line);

    if (strncmp(req, "nr", 2) == 0) {
        const char *name = Field(m, 1, after, 0);
        if (!name) {
            Diagnose(m, ERROR, LOCATED, " bad number register", nullptr);
            return;
        }
        Reqnr(m, name, Field(m, 2, after, 0));
        return;
    }

    double unit = m->run.widthunit;
    if (strncmp(req, "ne", 2) == 0 || strncmp(req, "sp", 2) == 0 || strncmp(req, "pl", 2) == 0)
        unit = m->run.lineunit;
    Numargs a;
    if (!Evalargs(m, Field(m, 1, after, 0), unit, &a)) return;

    if (m->pats[PAT_PARM] && Patmatch(m->pats[PAT_PARM], req)) {
        Parameter(m, req, &a, unit);
    } else if (strncmp(req, "ne", 2) == 0) {
        pass3(m, CMD_BREAK, "need", nullptr, Lines(m, &a, 0));
    } else if (strncmp(req, "sp", 2) == 0) {
        int16_t n = Lines(m, &a, 1);
        for (int16_t k = 0; k < n; k++)
            pass3(m, CMD_BREAK, "space", nullptr, 0);
    } else if (strncmp(req, "ta", 2) == 0) {
        Reqta(m, &a);
    }
}
