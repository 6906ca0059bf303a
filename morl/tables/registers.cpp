// Number registers, the parameter registers, the scale indicators and the register name
// scanner.
#include <cstring>

#include "morl/morl.h"
#include "morl/tables/internal.h"

int16_t Seeknum(Morl *m, const char *name, int16_t value, int set)
{
    Tables *t = &m->tab;
    char key[3];
    Makekey(name, key);
    int16_t at;
    int16_t i = Findname(t->nums[0].name, sizeof t->nums[0], t->nnums, key, &at);
    if (i >= 0) {
        if (set) t->nums[i].value = value;
        return i;
    }
    if (!set) return -1;
    if (t->nnums >= MAXREGISTERS) {
        Diagnose(m, FATAL, LOCATED, " out of number registers at ", key);
        return -1;
    }
    Insertentry(t->nums, &t->nnums, at, key)->value = value;
    return at;
}

void Delnum(Morl *m, int16_t index)
{
    Tables *t = &m->tab;
    if (index < 0 || index >= t->nnums) {
        Diagnosef(m, FATAL, LOCATED, " bad Delnum(%d) index", index);
        return;
    }
    Removeentry(t->nums, &t->nnums, index);
}

int16_t Seekparm(Morl *m, const char *name)
{
    char key[3];
    Makekey(name, key);
    for (int16_t i = 0; i < NPARMS; i++)
        if (m->tab.parms[i].name[0] == key[0] && m->tab.parms[i].name[1] == key[1]) return i;
    return -1;
}

int16_t Seekscale(Morl *m, char indicator, double factor, int set)
{
    for (int16_t i = 0; m->tab.scale[i].indicator; i++) {
        if (m->tab.scale[i].indicator != indicator) continue;
        if (set) m->tab.scale[i].factor = factor;
        return i;
    }
    return -1;
}

// A name cut off by the end of the text ends at the last character there is, so that the
// caller, going on after the returned position, stops at the end instead of passing it.
const char *Scanregname(const char *pos, char name[3])
{
    name[0] = name[1] = name[2] = 0;
    if (pos[1] != '(') {
        if (!pos[1]) return pos;
        name[0] = pos[1];
        return pos + 1;
    }
    const char *p = pos + 2;
    if (!*p) return pos + 1;
    name[0] = p[0];
    name[1] = p[1];
    return p[1] ? p + 1 : p;
}
