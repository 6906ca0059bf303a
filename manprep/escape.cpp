// Escapes: the richer formatters' escapes rewritten as the formatter's own, or dropped where
// a terminal shows nothing for them.
#include "manprep/manprep.h"

#include <cstring>

namespace
{

// A glyph with a long name and what the formatter writes for it: an escape (written after the
// backslash) or, when esc is 0, plain text.
struct Glyph {
    const char *name;
    const char *text;
    int esc;
};

const Glyph Glyphs[] = {
    {"u2014", "(em", 1},     {"u2013", "(en", 1},     {"u2018", "(oq", 1},
    {"u2019", "(cq", 1},     {"u201C", "(lq", 1},     {"u201D", "(rq", 1},
    {"u2022", "(bu", 1},     {"u00A9", "(co", 1},     {"u00AE", "(rg", 1},
    {"u2122", "(tm", 1},     {"u00B0", "(de", 1},     {"u2020", "(dg", 1},
    {"u00A7", "(sc", 1},     {"u2212", "(mi", 1},     {"u00A0", "~", 1},
    {"u2026", "...", 0},     {"u00B4", "(aa", 1},     {"u005C", "e", 1},
    {"char92", "e", 1},      {"char34", "(dq", 1},    {"char39", "(aq", 1},
    {"dash", "(em", 1},      {"quotedbl", "(dq", 1},  {"quotesingle", "(aq", 1},
    {"bullet", "(bu", 1},    {"copyright", "(co", 1}, {"registered", "(rg", 1},
    {"trademark", "(tm", 1}, {"lA", "<=", 0},         {"rA", "=>", 0},
};

struct Out {
    char *s;
    int n, max, full;
};

void Put(Out *o, const char *s, int len)
{
    if (o->n + len > o->max) {
        o->full = 1;
        return;
    }
    memcpy(o->s + o->n, s, len);
    o->n += len;
}

void Putc(Out *o, char c)
{
    Put(o, &c, 1);
}

void Putesc(Out *o, const char *intro, int introlen, const char *text)
{
    Put(o, intro, introlen);
    Put(o, text, (int)strlen(text));
}

// A name after an escape letter at s[i]: [name], (xx or one character. Returns where the name
// ends (after it) and sets its start and length; a [name] stops at its first blank, whose
// arguments are then skipped.
int Readname(const char *s, int len, int i, int *start, int *n)
{
    if (i >= len) {
        *start = i;
        *n = 0;
        return i;
    }
    if (s[i] == '(') {
        *start = i + 1;
        *n = len - (i + 1) < 2 ? len - (i + 1) : 2;
        return *start + *n;
    }
    if (s[i] == '[') {
        int j = i + 1, depth = 0;
        while (j < len && (s[j] != ']' || depth > 0)) {
            if (s[j] == '[') depth++;
            if (s[j] == ']') depth--;
            j++;
        }
        *start = i + 1;
        int k = i + 1;
        while (k < j && s[k] != ' ')
            k++;
        *n = k - (i + 1);
        return j < len ? j + 1 : j;
    }
    *start = i;
    *n = 1;
    return i + 1;
}

// A delimited argument at s[i], as in \h'1n': sets its start and length, returns the end.
int Readdelimited(const char *s, int len, int i, int *start, int *n)
{
    if (i >= len) {
        *start = i;
        *n = 0;
        return i;
    }
    char d = s[i];
    int j = i + 1;
    while (j < len && s[j] != d) {
        if (s[j] == '\\' && j + 1 < len) j++;
        j++;
    }
    *start = i + 1;
    *n = j - (i + 1);
    return j < len ? j + 1 : j;
}

// Writes what the formatter shows for the glyph of a long name; 0 when there is none.
int Putglyph(Out *o, const char *intro, int introlen, const char *name, int n)
{
    if (n == 2) {
        Put(o, intro, introlen);
        Putc(o, '(');
        Put(o, name, 2);
        return 1;
    }
    if (n == 1) {
        Put(o, intro, introlen);
        Putc(o, '(');
        Put(o, name, 1);
        return 1;
    }
    for (auto &g : Glyphs)
        if ((int)strlen(g.name) == n && memcmp(g.name, name, n) == 0) {
            if (g.esc) Put(o, intro, introlen);
            Put(o, g.text, (int)strlen(g.text));
            return 1;
        }
    // A code point of printable ASCII, such as \[u0041] or \[char65].
    long code = -1;
    if (n == 5 && name[0] == 'u') {
        code = 0;
        for (int k = 1; k < 5; k++) {
            char c = name[k];
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0) return 0;
            code = code * 16 + v;
        }
    } else if (n > 4 && memcmp(name, "char", 4) == 0) {
        code = 0;
        for (int k = 4; k < n; k++) {
            if (name[k] < '0' || name[k] > '9') return 0;
            code = code * 10 + (name[k] - '0');
        }
    }
    if (code < 33 || code > 126) return 0;
    if (code == '\\') {
        Putesc(o, intro, introlen, "e");
    } else {
        if (code == '.' || code == '\'') Putesc(o, intro, introlen, "&");
        Putc(o, (char)code);
    }
    return 1;
}

// Characters written in UTF-8 that the devices have a glyph for: the formatter counts bytes,
// so a glyph keeps the line's width right, and a plain device draws it in ASCII.
const struct {
    uint32_t code;
    const char *text; // after the backslash
} Utf8glyphs[] = {
    {0x00A0, "~"},   {0x00A2, "(ct"}, {0x00A7, "(sc"}, {0x00A9, "(co"}, {0x00AB, "(Fo"},
    {0x00AE, "(rg"}, {0x00B0, "(de"}, {0x00B1, "(+-"}, {0x00B4, "(aa"}, {0x00B5, "(mc"},
    {0x00BB, "(Fc"}, {0x00BC, "(14"}, {0x00BD, "(12"}, {0x00BE, "(34"}, {0x00D7, "(mu"},
    {0x00F7, "(di"}, {0x03B2, "(*b"}, {0x03C0, "(*p"}, {0x2010, "-"},   {0x2011, "-"},
    {0x2013, "(en"}, {0x2014, "(em"}, {0x2018, "(oq"}, {0x2019, "(cq"}, {0x201C, "(lq"},
    {0x201D, "(rq"}, {0x2020, "(dg"}, {0x2022, "(bu"}, {0x2032, "(fm"}, {0x2033, "(sd"},
    {0x2122, "(tm"}, {0x2190, "(<-"}, {0x2192, "(->"}, {0x2212, "(mi"}, {0x2260, "(!="},
    {0x2261, "(=="}, {0x2264, "(<="}, {0x2265, "(>="},
};

// The UTF-8 character at s (len bytes left): its code and length, or 0 when it is none.
int Utf8(const unsigned char *s, int len, uint32_t *code)
{
    int n = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC0 ? 2 : 0;
    if (n == 0 || n > len) return 0;
    uint32_t c = s[0] & (0x7F >> n);
    for (int k = 1; k < n; k++) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        c = c << 6 | (s[k] & 0x3F);
    }
    *code = c;
    return n;
}

} // namespace

int Plainlen(const char *s, int len)
{
    int i = 0;
    // Eight bytes at a time while none of them is a backslash or has its top bit set.
    for (; i + 8 <= len; i += 8) {
        uint64_t x;
        memcpy(&x, s + i, 8);
        uint64_t bs = x ^ 0x5C5C5C5C5C5C5C5Cu;
        uint64_t zero = (bs - 0x0101010101010101u) & ~bs;
        // The lowest byte marked is the first one that stops the text: a mark above a
        // backslash may be false, none below it is.
        uint64_t stop = (zero | x) & 0x8080808080808080u;
        if (stop != 0) return i + __builtin_ctzll(stop) / 8;
    }
    while (i < len && s[i] != '\\' && (unsigned char)s[i] < 0x80)
        i++;
    return i;
}

// Fonts by position (1 to 4) and the constant-width and bold-italic fonts the devices lack
// are the nearest of the three they have.
int Fontletter(const char *s, int len)
{
    if (len == 0) return 'P';
    if (len == 1) {
        switch (s[0]) {
        case 'B':
        case '3':
        case '4': return 'B';
        case 'I':
        case '2': return 'I';
        case 'P': return 'P';
        default: return 'R';
        }
    }
    if (memcmp(s, "BI", 2) == 0 || s[len - 1] == 'B') return 'B';
    if (s[len - 1] == 'I') return 'I';
    return 'R';
}

int Runbefore(const char *s, int i)
{
    int r = 0;
    while (i - r - 1 >= 0 && s[i - r - 1] == '\\')
        r++;
    return r;
}

int Isescape(int r, int ctx)
{
    if (ctx == INMACRO) return r == 1 || r == 2;
    return r % 2 == 1;
}

int Translate(Prep *p, const char *s, int len, int ctx, char *outbuf, int *outn, int max)
{
    Out o = {outbuf, *outn, max, 0};
    int i = 0;
    while (i < len) {
        int plain = Plainlen(s + i, len - i);
        Put(&o, s + i, plain);
        i += plain;
        if (i >= len) break;
        if (s[i] != '\\') {
            uint32_t code = 0;
            int n = Utf8((const unsigned char *)s + i, len - i, &code);
            const char *g = nullptr;
            for (auto &u : Utf8glyphs)
                if (n > 0 && u.code == code) g = u.text;
            if (g == nullptr) {
                Put(&o, s + i, n > 0 ? n : 1);
            } else {
                if (g[0] != '-') Putc(&o, '\\');
                Put(&o, g, (int)strlen(g));
            }
            i += n > 0 ? n : 1;
            continue;
        }
        int r = 0;
        while (i + r < len && s[i + r] == '\\')
            r++;
        int j = i + r;
        // Which of the backslashes are printed ones and which start the escape.
        int introlen;
        if (ctx == INMACRO) {
            if (r > 2) {
                Put(&o, s + i, r);
                i = j;
                continue;
            }
            introlen = r;
        } else {
            for (int k = 0; k < r / 2; k++)
                Put(&o, "\\e", 2);
            introlen = r % 2;
        }
        const char *intro = s + i;
        i = j;
        if (introlen == 0) continue;
        if (j >= len) {
            Put(&o, intro, introlen);
            break;
        }
        char c = s[j];
        int k = j + 1, start, n;
        switch (c) {
        case '"':
        case '#': i = len; break; // a comment, to the end of the line
        case '[':
            k = Readname(s, len, j, &start, &n);
            if (!Putglyph(&o, intro, introlen, s + start, n)) {
                Warn(p, "no glyph of the devices for", s + j, k - j);
                Put(&o, intro, introlen);
                Put(&o, s + j, k - j);
            }
            i = k;
            break;
        case 'C':
            k = Readdelimited(s, len, k, &start, &n);
            if (!Putglyph(&o, intro, introlen, s + start, n))
                Warn(p, "no glyph of the devices for", s + j, k - j);
            i = k;
            break;
        case 'f': {
            k = Readname(s, len, k, &start, &n);
            char f[2] = {'f', (char)Fontletter(s + start, n)};
            Put(&o, intro, introlen);
            Put(&o, f, 2);
            i = k;
            break;
        }
        case '*':
        case 'n': {
            int at = k;
            if (c == 'n' && at < len && (s[at] == '+' || s[at] == '-')) at++;
            k = Readname(s, len, at, &start, &n);
            i = k;
            if (c == 'n' && n >= 1 && s[start] == '.') {
                // The formatter's own registers: the argument count stays for the macro;
                // the others have the value a terminal formatter gives them.
                if (n == 2 && s[start + 1] == '$' && ctx == INMACRO) {
                    Putesc(&o, intro, introlen, "n(.$");
                    break;
                }
                long v = 0;
                if (n == 2 && s[start + 1] == 'A') v = 1;
                if (n == 2 && s[start + 1] == 'H') v = 24;
                if (n == 2 && (s[start + 1] == 'V' || s[start + 1] == 'v')) v = 40;
                if (n == 2 && s[start + 1] == 'l') v = 78 * 24;
                char num[24];
                snprintf(num, sizeof num, "%ld", v);
                Put(&o, num, (int)strlen(num));
                break;
            }
            char dst[2];
            Mapname(p, s + start, n, 0, dst);
            Put(&o, intro, introlen);
            Putc(&o, c);
            if (dst[1] == 0) {
                Putc(&o, dst[0]);
            } else {
                Putc(&o, '(');
                Put(&o, dst, 2);
            }
            break;
        }
        case '$':
            if (k < len && (s[k] == '*' || s[k] == '@')) {
                for (int a = 1; a <= 9; a++) {
                    char ref[4] = {'$', (char)('0' + a), ' ', 0};
                    if (a == 9) ref[2] = 0;
                    Putesc(&o, intro, introlen, ref);
                }
                i = k + 1;
            } else if (k < len && (s[k] == '(' || s[k] == '[')) {
                k = Readname(s, len, k, &start, &n);
                Put(&o, intro, introlen);
                Putc(&o, '$');
                Put(&o, s + start + n - 1, n > 0 ? 1 : 0);
                i = k;
            } else {
                Put(&o, intro, introlen);
                Putc(&o, '$');
                i = k;
            }
            break;
        case ' ': Putesc(&o, intro, introlen, "~"), i = k; break;
        case '\'': Putesc(&o, intro, introlen, "(aa"), i = k; break;
        case '`': Putesc(&o, intro, introlen, "(ga"), i = k; break;
        case '_': Putesc(&o, intro, introlen, "(ul"), i = k; break;
        case '.':
            if (o.n == 0) Putesc(&o, intro, introlen, "&");
            Putc(&o, '.');
            i = k;
            break;
        case 't': Putc(&o, '\t'), i = k; break;
        case '/':
        case ',':
        case ':':
        case ')':
        case '{':
        case '}':
        case 'u':
        case 'd':
        case 'r':
        case 'p':
        case 'a':
        case 'E': i = k; break;
        case 'z': i = k; break; // the character that follows is written
        case 'h': {
            k = Readdelimited(s, len, k, &start, &n);
            long v;
            // A horizontal motion to the right becomes blanks of the word; one to the left,
            // or to a place, cannot be made on a terminal.
            if (n > 0 && s[start] != '|' && Evalnumber(p, s + start, n, 24, &v) && v > 0) {
                long cols = (v + 12) / 24;
                if (cols > HMAX) cols = HMAX;
                for (long m = 0; m < cols; m++)
                    Putesc(&o, intro, introlen, "0");
            }
            i = k;
            break;
        }
        case 'w': {
            k = Readdelimited(s, len, k, &start, &n);
            int w = Textwidth(p, s + start, n);
            char num[24];
            snprintf(num, sizeof num, "%d", w * 24);
            Put(&o, num, (int)strlen(num));
            i = k;
            break;
        }
        case 'N': {
            k = Readdelimited(s, len, k, &start, &n);
            long v = 0;
            for (int m = 0; m < n && s[start + m] >= '0' && s[start + m] <= '9'; m++)
                v = v * 10 + (s[start + m] - '0');
            if (v > 32 && v < 127 && v != '\\') Putc(&o, (char)v);
            i = k;
            break;
        }
        case 'Z':
        case 'o': {
            // What is printed on one place: the first character stands for it.
            k = Readdelimited(s, len, k, &start, &n);
            if (c == 'Z') {
                Translate(p, s + start, n, ctx, o.s, &o.n, o.max);
            } else if (n > 0 && s[start] != '\\') {
                Putc(&o, s[start]);
            }
            i = k;
            break;
        }
        case 'v':
        case 'x':
        case 'X':
        case 'b':
        case 'l':
        case 'L':
        case 'D':
        case 'A':
        case 'B':
        case 'H':
        case 'S':
        case 'R': i = Readdelimited(s, len, k, &start, &n); break;
        case 'm':
        case 'M':
        case 'F':
        case 'g':
        case 'Y':
        case 'V':
        case 'O':
        case 'j': i = Readname(s, len, k, &start, &n); break;
        case 's':
            if (k < len && (s[k] == '+' || s[k] == '-')) k++;
            if (k < len && (s[k] == '(' || s[k] == '[' || s[k] == '\'')) {
                if (s[k] == '\'')
                    i = Readdelimited(s, len, k, &start, &n);
                else
                    i = Readname(s, len, k, &start, &n);
            } else {
                // A size in digits, which the formatter skips itself.
                Put(&o, intro, introlen);
                Put(&o, s + j, k - j);
                i = k;
            }
            break;
        case '0':
        case '~':
        case '|':
        case '^':
        case '&':
        case '-':
        case '%':
        case 'c':
        case 'e':
        case '(':
        case 'k':
        case '\\':
            Put(&o, intro, introlen);
            Putc(&o, c);
            i = k;
            break;
        default:
            // The richer formatters print the character of an escape they do not know.
            Warn(p, "unknown escape", s + j - 1, 2);
            Putc(&o, c);
            i = k;
            break;
        }
    }
    *outn = o.n;
    return !o.full;
}

// The characters of the device's plain drawing of a few glyphs, for titles.
static const char *Plainglyph(const char *name, int n)
{
    static const char *const table[][2] = {
        {"em", "--"},  {"en", "-"},   {"mi", "-"},    {"hy", "-"},  {"aq", "'"},  {"cq", "'"},
        {"oq", "`"},   {"dq", "\""},  {"lq", "\""},   {"rq", "\""}, {"rs", "\\"}, {"bu", "o"},
        {"co", "(c)"}, {"rg", "(R)"}, {"tm", "(TM)"}, {"ti", "~"},  {"ha", "^"},  {"ga", "`"},
        {"aa", "'"},   {"sl", "/"},   {"ba", "|"},    {"br", "|"},  {"ul", "_"},  {"ru", "_"},
    };
    for (auto &t : table)
        if (n == 2 && memcmp(t[0], name, 2) == 0) return t[1];
    return nullptr;
}

int Plaintext(Prep *p, const char *s, int len, char *out, int max)
{
    int n = 0;
    for (int i = 0; i < len && n < max - 4; i++) {
        if (s[i] != '\\') {
            out[n++] = s[i];
            continue;
        }
        if (++i >= len) break;
        char c = s[i];
        int start, m;
        const char *g = nullptr;
        switch (c) {
        case '-': g = "-"; break;
        case 'e':
        case '\\': g = "\\"; break;
        case ' ':
        case '~':
        case '0': g = " "; break;
        case '(':
        case '[':
            i = Readname(s, len, i, &start, &m) - 1;
            g = Plainglyph(s + start, m);
            break;
        case 'f':
        case 'n':
        case 'm':
        case 'F': i = Readname(s, len, i + 1, &start, &m) - 1; break;
        case '*': {
            i = Readname(s, len, i + 1, &start, &m) - 1;
            char dst[2];
            int vlen;
            Mapname(p, s + start, m, 0, dst);
            const char *v = Findstr(p, dst, &vlen);
            for (int k = 0; v != nullptr && k < vlen && n < max - 4; k++)
                if (v[k] != '\\') out[n++] = v[k];
            break;
        }
        case 's':
            if (i + 1 < len && (s[i + 1] == '+' || s[i + 1] == '-')) i++;
            while (i + 1 < len && s[i + 1] >= '0' && s[i + 1] <= '9')
                i++;
            break;
        case '"': i = len; break;
        default: break; // zero-width and motion escapes print nothing here
        }
        for (; g != nullptr && *g != '\0' && n < max - 4; g++)
            out[n++] = *g;
    }
    return n;
}

int Textwidth(Prep *p, const char *s, int len)
{
    char tmp[STRVALMAX];
    int w = Plaintext(p, s, len, tmp, sizeof tmp);
    // A string the package or the page defines, whose value is not kept here, is taken to
    // print something: its width is not 0.
    for (int i = 0; i + 1 < len; i++) {
        if (s[i] != '\\' || s[i + 1] != '*' || Runbefore(s, i + 1) % 2 == 0) continue;
        int start, m;
        i = Readname(s, len, i + 2, &start, &m) - 1;
        char dst[2];
        Mapname(p, s + start, m, 0, dst);
        int vlen;
        if (m > 0 && Findstr(p, dst, &vlen) == nullptr &&
            (Bit(p->package, dst) || Bit(p->defined, dst)))
            w++;
    }
    return w;
}
