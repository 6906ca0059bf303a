// Number registers, the parameter registers, the scale indicators and the register name
// scanner.
#include <cstring>

#include "morl/morl.h"
#include "morl/tables/internal.h"

// A new register at position at; the table may be full. Out of line, so that a lookup, which
// is far more frequent, saves no registers for it.
[[gnu::noinline]] static int16_t Newnum(Morl *m, const char *name, int16_t value, int16_t at)
{
    Tables *t = &m->tab;
    char key[3];
    Makekey(name, key);
    if (t->nnums >= MAXREGISTERS) {
        Diagnose(m, FATAL, LOCATED, " out of number registers at ", key);
        return -1;
    }
    Insertentry(t->nums, &t->nnums, at, key, &t->numindex)->value = value;
    return at;
}

int16_t Seeknum(Morl *m, const char *name, int16_t value, int set)
{
    Tables *t = &m->tab;
    int16_t at;
    int16_t i = Indexfind(t->numindex, t->nums, Keycode(name), &at);
    if (i < 0) return set ? Newnum(m, name, value, at) : -1;
    if (set) t->nums[i].value = value;
    return i;
}

void Delnum(Morl *m, int16_t index)
{
    Tables *t = &m->tab;
    if (index < 0 || index >= t->nnums) {
        Diagnosef(m, FATAL, LOCATED, " bad Delnum(%d) index", index);
        return;
    }
    Removeentry(t->nums, &t->nnums, index, &t->numindex);
}

int16_t Seekparm(Morl *m, const char *name)
{
    unsigned code = Keycode(name);
    char first = (char)(code >> 8), second = (char)(code & 0xff);
    for (int16_t i = 0; i < NPARMS; i++) {
        const Parmreg *r = &m->tab.parms[i];
        if (r->name[0] == first && r->name[1] == second) return i;
    }
    return -1;
}

int16_t Seekscale(Morl *m, char indicator, double factor, int set)
{
    int16_t i = m->tab.scaleat[(unsigned char)indicator];
    if (i >= 0 && set) m->tab.scale[i].factor = factor;
    return i;
}
