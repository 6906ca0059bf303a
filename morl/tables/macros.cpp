// The macro table and its text store.
#include <cstring>

#include "morl/morl.h"
#include "morl/tables/internal.h"

// The bit of a name in a set of names, by the name's two bytes.
static bool Namebit(const unsigned char *set, const char key[3])
{
    unsigned code = (unsigned char)key[0] << 8 | (unsigned char)key[1];
    return set[code / 8] & (1u << (code % 8));
}

static void Setnamebit(unsigned char *set, const char key[3], bool on)
{
    unsigned code = (unsigned char)key[0] << 8 | (unsigned char)key[1];
    if (on)
        set[code / 8] = (unsigned char)(set[code / 8] | 1u << (code % 8));
    else
        set[code / 8] = (unsigned char)(set[code / 8] & ~(1u << (code % 8)));
}

// Releases the stored lines of a macro; the slots stay used, so the store only grows.
static void Droplines(Tables *t, Macro *mac)
{
    for (int i = 0; i < mac->count; i++) {
        int slot = mac->first + i;
        if (mac->first < 0 || slot >= MAXTEXTLINES) break;
        Freestr(&t->text[slot]);
    }
    mac->first = -1;
    mac->count = 0;
}

int16_t Seekmacro(Morl *m, const char *name, int define)
{
    Tables *t = &m->tab;
    char key[3];
    Makekey(name, key);
    // Most lines that begin with a dot are requests, and no macro has their name.
    if (!define && !Namebit(t->macronames, key)) return -1;
    int16_t at;
    int16_t i = Findname(t->macros[0].name, sizeof t->macros[0], t->nmacros, key, &at);
    if (i >= 0) {
        if (define) {
            Diagnose(m, ERROR, LOCATED, " duplicate macro ", key);
            Droplines(t, &t->macros[i]);
        }
        return i;
    }
    if (!define) return -1;
    if (t->nmacros >= MAXMACROS) {
        Diagnose(m, FATAL, LOCATED, " macro table full at ", key);
        return -1;
    }
    Insertentry(t->macros, &t->nmacros, at, key)->first = -1;
    Setnamebit(t->macronames, key, true);
    return at;
}

void Delmacro(Morl *m, int16_t index)
{
    Tables *t = &m->tab;
    if (index < 0 || index >= t->nmacros) {
        Diagnosef(m, FATAL, LOCATED, " bad Delmacro(%d) index", index);
        return;
    }
    Droplines(t, &t->macros[index]);
    const unsigned char *name = t->macros[index].name;
    const char key[3] = {(char)name[0], (char)name[1], 0};
    Setnamebit(t->macronames, key, false);
    Removeentry(t->macros, &t->nmacros, index);
}
