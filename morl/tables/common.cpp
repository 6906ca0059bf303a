// What every table shares: the start of all of them and the text helpers.
#include <cstdlib>
#include <cstring>

#include "morl/morl.h"
#include "morl/tables/internal.h"

void Tablesinit(Tables *t)
{
    memset(t, 0, sizeof *t);
    t->laststr = -1;
    // The parameter registers and the command word of the output pass that each one sets.
    static const struct {
        const char *name, *word;
    } parms[NPARMS] = {
        {"in", "indent"},     {"ll", "linelen"},    {"ls", "vspace"},
        {"ti", "tempindent"}, {"po", "pageoffset"}, {"pl", "pagelen"},
    };
    for (int i = 0; i < NPARMS; i++) {
        t->parms[i].name[0] = parms[i].name[0];
        t->parms[i].name[1] = parms[i].name[1];
        t->parms[i].word = parms[i].word;
    }
    static const Scaleent scale[NSCALE + 1] = {{'i', UNITSPERINCH},
                                               {'c', UNITSPERINCH / 2.54},
                                               {'P', UNITSPERINCH / 6.0},
                                               {'p', UNITSPERINCH / 72.0},
                                               {'u', 1.0},
                                               {'m', 1.0},
                                               {'n', 1.0},
                                               {'v', 1.0},
                                               {0, 0.0}};
    memcpy(t->scale, scale, sizeof scale);
    // Indicators are never added or removed, so where each one stands is known from here on.
    memset(t->scaleat, -1, sizeof t->scaleat);
    for (int8_t i = NSCALE - 1; i >= 0; i--)
        t->scaleat[(unsigned char)scale[i].indicator] = i; // the first of a letter named twice
}

int16_t Findname(const unsigned char *base, size_t stride, int16_t count, const char *key,
                 int16_t *at)
{
    // The two bytes as one number, first byte high, so that they sort as the names do; a key
    // without a first byte is 0, and equals any name without one.
    unsigned want = key[0] ? (unsigned char)key[0] << 8 | (unsigned char)key[1] : 0;
    int low = 0, high = count - 1, pos = 0;
    while (low <= high) {
        int probe = (low + high) / 2;
        const unsigned char *name = base + (size_t)probe * stride;
        unsigned have = want == 0 ? name[0] << 8 : (name[0] << 8 | name[1]);
        if (want == have) return (int16_t)probe;
        if (want < have) {
            high = probe - 1;
            pos = probe;
        } else {
            low = probe + 1;
            pos = probe + 1;
        }
    }
    *at = (int16_t)pos;
    return -1;
}

char *Newstr(Morl *m, const char *text)
{
    if (!text) text = "";
    size_t len = strlen(text);
    char *copy = (char *)malloc(len + 1);
    if (!copy) {
        Diagnose(m, FATAL, LOCATED, " Newstr out of malloc space at ", text);
        return nullptr;
    }
    memcpy(copy, text, len + 1);
    return copy;
}

void Freestr(char **slot)
{
    if (!slot || !*slot) return;
    free(*slot);
    *slot = nullptr;
}

namespace
{

// The bytes that end a field: a blank, a tab and the end of the line. A table, so that a byte
// inside a field takes one test instead of three.
struct Fieldends {
    bool at[256];
    constexpr Fieldends() : at{}
    {
        at[0] = at[(unsigned char)' '] = at[(unsigned char)'\t'] = true;
    }
};
constexpr Fieldends Ends;

} // namespace

const char *Field(Morl *m, int n, const char *line, int keep)
{
    if (keep) Freestr(&m->tab.fieldcopy);
    if (n <= 0 || !line) return nullptr;
    const char *p = line;
    for (int k = 1;; k++) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p) return nullptr;
        const char *start = p;
        if (k == n && !keep) return start; // its end is the caller's to find
        while (!Ends.at[(unsigned char)*p])
            p++;
        if (k < n) continue;
        size_t len = (size_t)(p - start);
        char *copy = (char *)malloc(len + 1);
        if (!copy) {
            Diagnose(m, FATAL, LOCATED, " Field out of string space", nullptr);
            return nullptr;
        }
        memcpy(copy, start, len);
        copy[len] = 0;
        m->tab.fieldcopy = copy;
        return copy;
    }
}
