// The macro table and its text store.
#include <cstring>

#include "morl/morl.h"
#include "morl/tables/internal.h"

// Places every macro in the hash again, after the table has changed. The table is small and
// changes only at definitions and removals, while every line that begins with a dot is
// looked up.
static void Hashmacros(Tables *t)
{
    static_assert(MACROHASH > MAXMACROS && (MACROHASH & (MACROHASH - 1)) == 0);
    memset(t->macrohash, 0, sizeof t->macrohash);
    for (int i = 0; i < t->nmacros; i++) {
        unsigned key = t->macros[i].name[0] << 8 | t->macros[i].name[1];
        unsigned at = Macroplace(key);
        while (t->macrohash[at].key != 0)
            at = (at + 1) % MACROHASH;
        t->macrohash[at] = {(uint16_t)key, (int16_t)i};
    }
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
    int16_t i = Findmacro(t, (unsigned char)key[0], (unsigned char)key[1]);
    if (!define) return i;
    if (i >= 0) {
        Diagnose(m, ERROR, LOCATED, " duplicate macro ", key);
        Droplines(t, &t->macros[i]);
        return i;
    }
    int16_t at;
    Findname(t->macros[0].name, sizeof t->macros[0], t->nmacros, key, &at);
    if (t->nmacros >= MAXMACROS) {
        Diagnose(m, FATAL, LOCATED, " macro table full at ", key);
        return -1;
    }
    Insertentry(t->macros, &t->nmacros, at, key)->first = -1;
    Hashmacros(t);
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
    Removeentry(t->macros, &t->nmacros, index);
    Hashmacros(t);
}
