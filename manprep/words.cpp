// Words the formatter cannot hold: a word whose marked bytes would pass its word buffer is
// split, and a line too long for it is cut only between escapes.
#include "manprep/manprep.h"

#include <cstring>

namespace
{

enum {
    WORDROOM = 250, // marked bytes of a word, a little below the formatter's 255
    GLYPHBYTES = 3, // bytes of a device's string for a glyph, at most
    UNITMAX = 1024, // characters and escapes of one word looked at
};

// The marked bytes a character takes in a font: a bold one is struck three times or has
// an escape of two bytes in front, an italic letter or digit is underlined or has one.
int Cost(char mode, char font, int bytes, int alnum)
{
    if (mode == 'n') return bytes;
    if (font == 'B') return (mode == 'b' ? 5 : 3) * bytes;
    if (font == 'I') return alnum ? 3 * bytes : bytes;
    return bytes;
}

int Isalnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One character or escape of a word: where it starts, its length and what it costs; after
// it, whether a break there leaves readable pieces (after a comma, an equals sign, a bar
// or a slash).
struct Unit {
    int at, len, cost, goodafter;
};

// The units of the word at s[0..n), the font carried on from *font.
int Units(Prep *p, const char *s, int n, char *font, Unit *u, int max)
{
    int count = 0;
    for (int i = 0; i < n && count < max;) {
        Unit *x = &u[count++];
        x->at = i;
        x->goodafter = 0;
        if (s[i] != '\\') {
            int len = 1;
            if ((unsigned char)s[i] >= 0xC0)
                while (i + len < n && ((unsigned char)s[i + len] & 0xC0) == 0x80)
                    len++;
            x->len = len;
            x->cost = Cost(p->fontmode, *font, len, Isalnum(s[i]));
            x->goodafter = strchr(",=|/", s[i]) != nullptr;
            i += len;
            continue;
        }
        int len = Escapelen(s, n, i);
        x->len = len;
        char c = i + 1 < n ? s[i + 1] : 0;
        if (c == 'f' && i + 2 < n) *font = s[i + 2] == 'P' ? 'R' : s[i + 2];
        if (c == 'f' || c == '&' || c == 'c' || c == '|' || c == '^' || c == '%') {
            x->cost = 0;
        } else if (c == '(' || c == '*') {
            int vlen = GLYPHBYTES;
            if (c == '*') {
                char key[2];
                int at = i + 2;
                Shortname(s + at + (at < n && s[at] == '(' ? 1 : 0), len - 2, key);
                if (Findstr(p, key, &vlen) == nullptr) vlen = GLYPHBYTES;
            }
            x->cost = Cost(p->fontmode, *font, vlen, 1);
        } else {
            x->cost = Cost(p->fontmode, *font, 1, Isalnum(c));
        }
        i += len;
    }
    return count;
}

struct Out {
    char *s;
    int n, max;
};

void Put(Out *o, const char *s, int len)
{
    if (o->n + len > o->max) len = o->max - o->n;
    if (len <= 0) return;
    memcpy(o->s + o->n, s, len);
    o->n += len;
}

// Writes a piece of a word with no word blanks, broken by blanks where its bytes would pass
// the word buffer; returns 1 when it broke it.
int Breakpiece(Prep *p, const char *s, int n, char *font, Out *o)
{
    Unit u[UNITMAX];
    int count = Units(p, s, n, font, u, UNITMAX);
    int total = 0;
    for (int k = 0; k < count; k++)
        total += u[k].cost;
    if (total <= WORDROOM || count == UNITMAX) {
        Put(o, s, n);
        return 0;
    }
    int from = 0, cost = 0, good = -1;
    for (int k = 0; k < count; k++) {
        if (cost + u[k].cost > WORDROOM && k > from) {
            // Break after the last good place in the second half of the piece, or here.
            int at = good > from && good < k ? good + 1 : k;
            Put(o, s + u[from].at, u[at].at - u[from].at);
            Put(o, " ", 1);
            from = at;
            cost = 0;
            for (int j = from; j < k; j++)
                cost += u[j].cost;
            good = -1;
        }
        cost += u[k].cost;
        if (u[k].goodafter && cost > WORDROOM / 2) good = k;
    }
    Put(o, s + u[from].at, n - u[from].at);
    return 1;
}

} // namespace

int Escapelen(const char *s, int len, int i)
{
    int k = i + 1;
    if (k >= len) return 1;
    char c = s[k++];
    if (c == '(') return k + 2 <= len ? k + 2 - i : len - i;
    if (c == 'f' || c == '*' || c == 'n' || c == '$') {
        if (c == 'n' && k < len && (s[k] == '+' || s[k] == '-')) k++;
        if (k < len && s[k] == '(') return k + 3 <= len ? k + 3 - i : len - i;
        return k + 1 <= len ? k + 1 - i : len - i;
    }
    if (c == 's') {
        if (k < len && (s[k] == '+' || s[k] == '-')) k++;
        while (k < len && s[k] >= '0' && s[k] <= '9')
            k++;
        return k - i;
    }
    return k - i;
}

int Longword(const char *s, int n)
{
    // A word of fewer bytes than a bold character's marks allow always fits: most lines
    // have none longer.
    for (int i = 0; i + WORDROOM / 5 < n;) {
        const char *b = (const char *)memchr(s + i, ' ', n - i);
        int end = b != nullptr ? (int)(b - s) : n;
        if (end - i > WORDROOM / 5) return 1;
        i = end + 1;
    }
    return 0;
}

int Fitwords(Prep *p, const char *s, int n, char font, char *out, int max)
{
    if (!Longword(s, n)) return 0;
    Out o = {out, 0, max};
    int changed = 0;
    for (int i = 0; i < n;) {
        if (s[i] == ' ' || s[i] == '\t') {
            Put(&o, s + i, 1);
            i++;
            continue;
        }
        int e = i;
        while (e < n && s[e] != ' ' && s[e] != '\t')
            e++;
        char f = font;
        Unit u[UNITMAX];
        int count = Units(p, s + i, e - i, &f, u, UNITMAX);
        int total = 0;
        for (int k = 0; k < count; k++)
            total += u[k].cost;
        if (total <= WORDROOM) {
            Put(&o, s + i, e - i);
            font = f;
            i = e;
            continue;
        }
        // The word blanks of a word too long become blanks; a piece still too long is
        // broken where it reads best.
        changed = 1;
        int from = i;
        for (int k = 0; k <= count; k++) {
            int at = k < count ? i + u[k].at : e;
            int wordblank = k < count && u[k].len == 2 && s[at + 1] == '~';
            if (k < count && !wordblank) continue;
            Breakpiece(p, s + from, at - from, &font, &o);
            if (wordblank) Put(&o, " ", 1);
            from = at + (wordblank ? 2 : 0);
        }
        i = e;
    }
    return changed && o.n < max ? o.n : 0;
}

int Escapecut(const char *s, int len, int room)
{
    int cut = 0;
    for (int i = 0; i < len && i <= room;) {
        if (s[i] == '\\') {
            i += Escapelen(s, len, i);
        } else {
            i++;
            while (i < len && ((unsigned char)s[i] & 0xC0) == 0x80)
                i++;
        }
        // Never next to a blank: the next line would begin with one, or the word be sent.
        if (i <= room && i < len && s[i] != ' ' && s[i - 1] != ' ') cut = i;
    }
    return cut;
}
