// Strings, the character table, the hyphen of each font, and the request name scanner.
#include <cstring>

#include "morl/morl.h"
#include "morl/tables/internal.h"

// Where the stored form of a string value begins, and its length: one leading double quote is
// dropped, and with it one closing quote.
static const char *Storedform(const char *value, size_t *len)
{
    if (!value) value = "";
    size_t n = strlen(value);
    if (value[0] == '"') {
        value++;
        n--;
        if (n > 0 && value[n - 1] == '"') n--;
    }
    *len = n;
    return value;
}

// A new copy of the stored form of a string value.
static char *Quotedcopy(Morl *m, const char *value)
{
    size_t len;
    char *copy = Newstr(m, Storedform(value, &len));
    if (copy) copy[len] = 0;
    return copy;
}

// Gives a string the stored form of a new value in the storage of its old one, when it fits
// there; the new value may be read from the old one, so it is moved.
static bool Replaceinplace(Stringent *s, const char *value)
{
    size_t len;
    const char *from = Storedform(value, &len);
    if (!s->value || len > strlen(s->value)) return false;
    memmove(s->value, from, len);
    s->value[len] = 0;
    return true;
}

const char *Seekstr(Morl *m, const char *name, const char *value, int define)
{
    Tables *t = &m->tab;
    int16_t at;
    int16_t i = Indexfind(t->stringindex, t->strings, Keycode(name), &at);
    t->laststr = i;
    if (i >= 0) {
        Stringent *s = &t->strings[i];
        if (!define) return s->value ? s->value : "";
        // Packages set the same strings again and again, mostly to values no longer than the
        // last: those need no new storage.
        if (Replaceinplace(s, value)) return s->value;
        // The copy is made before the old value goes, since the new one may be read from it.
        char *copy = Quotedcopy(m, value);
        if (!copy) return "";
        Freestr(&s->value);
        s->value = copy;
        return copy;
    }
    if (!define) return "";
    char key[3];
    Makekey(name, key);
    if (t->nstrings >= MAXSTRINGS) {
        Diagnose(m, FATAL, LOCATED, " out of space for string ", key);
        return "";
    }
    char *copy = Quotedcopy(m, value);
    if (!copy) return "";
    Insertentry(t->strings, &t->nstrings, at, key, &t->stringindex)->value = copy;
    t->laststr = at;
    return copy;
}

void Delstr(Morl *m, int16_t index)
{
    Tables *t = &m->tab;
    if (index < 0 || index >= t->nstrings) {
        Diagnosef(m, FATAL, LOCATED, " bad Delstr(%d) index", index);
        return;
    }
    Freestr(&t->strings[index].value);
    Removeentry(t->strings, &t->nstrings, index, &t->stringindex);
}

// Gives the character at position i (or a new one at position at, when i is -1) its text and
// width. Out of line, so that a lookup, which is far more frequent, saves no registers for it.
[[gnu::noinline]] static int16_t Definechar(Morl *m, const char *name, int16_t width,
                                            const char *text, int16_t i, int16_t at)
{
    Tables *t = &m->tab;
    if (i < 0 && t->nchars >= MAXCHARS) {
        Diagnose(m, FATAL, LOCATED, " at character table limit", nullptr);
        return -1;
    }
    char *copy = Newstr(m, text);
    if (!copy) return -1;
    if (i < 0) {
        char key[3];
        Makekey(name, key);
        Insertentry(t->chars, &t->nchars, at, key, &t->charindex);
        i = at;
    }
    Charent *c = &t->chars[i];
    Freestr(&c->text);
    c->text = copy;
    c->width = width;
    return i;
}

int16_t Seekchar(Morl *m, const char *name, int16_t width, const char *text, int define)
{
    Tables *t = &m->tab;
    int16_t at;
    int16_t i = Indexfind(t->charindex, t->chars, Keycode(name), &at);
    return define ? Definechar(m, name, width, text, i, at) : i;
}

int16_t Seekhyph(Morl *m, const char *text, int16_t width, int define)
{
    Tables *t = &m->tab;
    char font[2] = {m->text.font, 0};
    int16_t i = 0;
    while (i < t->nhyphs && t->hyphs[i].font != font[0])
        i++;
    if (i < t->nhyphs) {
        if (!define) return i;
        Diagnose(m, ERROR, LOCATED, " duplicate hyphen for font ", font);
    } else {
        if (!define) return -1;
        if (t->nhyphs >= MAXHYPHENS) {
            Diagnose(m, FATAL, LOCATED, " at hyphen limit for font ", font);
            return -1;
        }
    }
    char *copy = Newstr(m, text);
    if (!copy) return -1;
    if (i == t->nhyphs) {
        t->nhyphs++;
        t->hyphs[i].font = font[0];
        t->hyphs[i].text = nullptr;
    }
    Hyphent *h = &t->hyphs[i];
    Freestr(&h->text);
    h->text = copy;
    h->width = width;
    return i;
}

int Scanname(const char *text, char name[3])
{
    name[0] = name[1] = name[2] = 0;
    if (!text) return 0;
    while (*text == ' ')
        text++;
    if (!*text) return 0;
    name[0] = text[0];
    name[1] = text[1];
    return text[1] ? 2 : 1;
}
