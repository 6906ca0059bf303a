// The requests with numeric arguments: parameter registers, spacing, tab stops, .nr.
#include <cstring>

#include "morl/morl.h"
#include "morl/pass2/internal.h"

// The parameter requests. A relative value is taken from the register's own current value,
// which the output pass never reports back.
void Reqparameter(Morl *m, const Numcall *c)
{
    if (c->parm < 0) return;
    Parmreg *r = &m->tab.parms[c->parm];
    int16_t v;
    char sign[2] = {0, 0};
    if (c->a.n == 0) {
        v = r->prev;
    } else {
        sign[0] = c->a.arg[0].sign;
        double d = c->a.arg[0].signedvalue / c->unit;
        if (c->a.arg[0].sign != 0 && !(c->req[0] == 't' && c->req[1] == 'i')) d += r->cur;
        v = To16(d);
    }
    r->prev = r->cur;
    r->cur = v;
    pass3(m, CMD_BREAK, r->word, sign, v);
}

namespace
{

// Lines of the first argument, rounded up from a hundredth of a line.
int16_t Lines(Morl *m, const Numargs *a, int16_t none)
{
    if (a->n == 0) return none;
    return To16(a->arg[0].value / m->run.lineunit + 0.99);
}

void Reqne(Morl *m, const Numcall *c)
{
    pass3(m, CMD_BREAK, "need", nullptr, Lines(m, &c->a, 0));
}

void Reqnr(Morl *m, const Numcall *c)
{
    // The name field is read as a name: a blank or tab after its first character ends it.
    const char *name = c->name;
    int16_t v = 0;
    if (c->a.n > 0 && c->a.arg[0].sign == 0) {
        v = To16(c->a.arg[0].value);
    } else if (c->a.n > 0) {
        // A step from the current value: the register found once serves both ends.
        int16_t i = Findnum(&m->tab, name);
        if (i >= 0) {
            m->tab.nums[i].value = To16(m->tab.nums[i].value + c->a.arg[0].signedvalue);
            return;
        }
        v = To16(c->a.arg[0].signedvalue);
    }
    Seeknum(m, name, v, 1);
}

void Reqsp(Morl *m, const Numcall *c)
{
    int16_t n = Lines(m, &c->a, 1);
    for (int16_t k = 0; k < n; k++)
        pass3(m, CMD_BREAK, "space", nullptr, 0);
}

void Reqta(Morl *m, const Numcall *c)
{
    double pos = 0;
    for (int k = 0; k < c->a.n; k++) {
        if (c->a.arg[k].sign == 0)
            pos = c->a.arg[k].value;
        else
            pos += c->a.arg[k].signedvalue;
        m->text.tabs[k] = To16(pos / m->run.widthunit);
    }
    m->text.ntabs = c->a.n;
}

// The numeric requests, one row a line. The pattern PAT_NUMERIC names the same requests, and
// PAT_PARM those whose handler is Reqparameter; a unit test holds them to this table.
constexpr Numericrow Numericrequests[] = {
    {"in", UNIT_WIDTH, Reqparameter, 0}, // indent
    {"ll", UNIT_WIDTH, Reqparameter, 1}, // line length
    {"ls", UNIT_WIDTH, Reqparameter, 2}, // line spacing
    {"ne", UNIT_LINE, Reqne, -1},        // need lines
    {"nr", UNIT_REGISTER, Reqnr, -1},    // number register
    {"pl", UNIT_LINE, Reqparameter, 5},  // page length
    {"po", UNIT_WIDTH, Reqparameter, 4}, // page offset
    {"sp", UNIT_LINE, Reqsp, -1},        // space
    {"ta", UNIT_WIDTH, Reqta, -1},       // tab stops
    {"ti", UNIT_WIDTH, Reqparameter, 3}, // temporary indent
};
constexpr Byname Numericbyname(Numericrequests);

} // namespace

const Numericrow *Findnumeric(const char *req)
{
    return Numericbyname.Find(req);
}

void Numericrequest(Morl *m, const Numericrow *row, const char *line)
{
    // The arguments follow the two request letters, with or without a blank between. The
    // evaluator skips the blanks before them itself.
    const char *args = line[1] && line[2] ? line + 3 : line + strlen(line);
    Numcall c;
    c.req = line + 1;
    c.name = nullptr;
    c.parm = row->parm;
    c.unit = row->unit == UNIT_WIDTH  ? m->run.widthunit
             : row->unit == UNIT_LINE ? m->run.lineunit
                                      : m->run.ufactor;
    if (row->unit == UNIT_REGISTER) {
        // The register name is the first field; the values follow it.
        while (*args == ' ' || *args == '\t')
            args++;
        if (!*args) {
            Diagnose(m, ERROR, LOCATED, " bad number register", nullptr);
            return;
        }
        c.name = args;
        while (*args && *args != ' ' && *args != '\t')
            args++;
    }
    if (!Evalargs(m, args, c.unit, &c.a)) return;
    row->handler(m, &c);
}
