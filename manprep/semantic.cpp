// The semantic manual macros (pages that begin with .Dd) translated into the package's macros:
// the prologue into .TH, sections, paragraphs, displays and lists into the package's own, and
// the inline macros of a line into one text line with its fonts and punctuation.
#include "manprep/manprep.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{

// A word of a control line: quoted words are never macro names or punctuation.
struct Tok {
    const char *s;
    int n;
    int quoted;
};

int Isblank(char c)
{
    return c == ' ' || c == '\t';
}

// The length snprintf wrote into a buffer of size bytes, the text cut short counted as cut.
int Fit(int n, int size)
{
    return n < 0 ? 0 : n >= size ? size - 1 : n;
}

int Eq(const Tok *t, const char *w)
{
    return !t->quoted && t->n == (int)strlen(w) && memcmp(t->s, w, t->n) == 0;
}

// The words of a line; a tab is a cell separator of a column list, a word of its own "Ta".
int Split(const char *s, int len, Tok *t, int max, int tabs)
{
    int n = 0, i = 0;
    while (n < max) {
        while (i < len && s[i] == ' ')
            i++;
        if (i < len && s[i] == '\t') {
            i++;
            if (tabs) t[n++] = {"Ta", 2, 0};
            continue;
        }
        if (i >= len) break;
        if (s[i] == '"') {
            int start = ++i;
            while (i < len && !(s[i] == '"' && (i + 1 >= len || s[i + 1] != '"')))
                i += s[i] == '"' ? 2 : 1;
            t[n++] = {s + start, i - start, 1};
            i++;
        } else {
            int start = i;
            while (i < len && !Isblank(s[i]))
                i++;
            t[n++] = {s + start, i - start, 0};
        }
    }
    return n;
}

// Punctuation that closes (written after the word before, no blank) and that opens (the
// word after joins it).
int Closing(const Tok *t)
{
    return !t->quoted && t->n == 1 && strchr(".,;:?!)]", t->s[0]) != nullptr;
}

int Opening(const Tok *t)
{
    return !t->quoted && t->n == 1 && (t->s[0] == '(' || t->s[0] == '[');
}

// --- the line being made ---

void Add(Semantic *m, const char *s, int n)
{
    if (m->outlen + n > WORKMAX) n = WORKMAX - m->outlen;
    memcpy(m->out + m->outlen, s, n);
    m->outlen += n;
}

// A word in a font (B, I, or 0 for roman), after a blank unless it joins the one before.
void Word(Semantic *m, const char *s, int n, char font)
{
    if (m->outlen == 0) m->wordat = 0;
    if (m->outlen > 0 && !m->nospace) {
        if (m->keep) {
            Add(m, "\\ ", 2);
        } else {
            Add(m, " ", 1);
            m->wordat = m->outlen;
        }
    }
    // Without spacing, the word after this one joins it.
    m->nospace = m->smoff;
    if (font) {
        char f[3] = {'\\', 'f', font};
        Add(m, f, 3);
    }
    // A hyphen of a macro's word is no place to break the line either.
    int from = 0;
    for (int i = 0; i < n; i++)
        if (s[i] == '-' && i > 0 && s[i - 1] != '\\') {
            Add(m, s + from, i - from);
            Add(m, "\\", 1);
            from = i;
        }
    Add(m, s + from, n - from);
    if (font) Add(m, "\\fR", 3);
    // The words of macros are never hyphenated: \% in front of the word the formatter sees
    // (elsewhere it is a place to hyphenate).
    int at = m->wordat;
    int special = s[0] == '\\' && n > 1 && (s[1] == '(' || s[1] == '*');
    if (n > 1 && !special &&
        !(m->outlen - at >= 2 && m->out[at] == '\\' && m->out[at + 1] == '%') &&
        m->outlen + 2 <= WORKMAX) {
        memmove(m->out + at + 2, m->out + at, m->outlen - at);
        memcpy(m->out + at, "\\%", 2);
        m->outlen += 2;
    }
}

void Words(Semantic *m, const char *s, char font)
{
    Word(m, s, (int)strlen(s), font);
}

// Text joined to what stands before.
void Join(Semantic *m, const char *s)
{
    m->nospace = 1;
    Words(m, s, 0);
}

int Isname(Semantic *m, const char *heading)
{
    return strcmp(m->heading, heading) == 0;
}

// An argument of a function: in the synopsis its blanks do not break.
void Argument(Semantic *m, const Tok *t)
{
    if (!Isname(m, "SYNOPSIS") || memchr(t->s, ' ', t->n) == nullptr) {
        Word(m, t->s, t->n, 'I');
        return;
    }
    char buf[512];
    int n = 0;
    for (int i = 0; i < t->n && n < (int)sizeof buf - 2; i++) {
        if (t->s[i] == ' ') buf[n++] = '\\';
        buf[n++] = t->s[i];
    }
    Word(m, buf, n, 'I');
}

// Writes a line through the usual path. With this call in view, GCC's analysis across
// functions warns of a negative length in Prepline, which no call passes (the guard below):
// Put is kept out of that analysis.
#if defined(__GNUC__) && !defined(__clang__)
#define NOANALYSIS [[gnu::noipa]]
#else
#define NOANALYSIS
#endif
NOANALYSIS void Put(Prep *p, const char *s, int n)
{
    if (n < 0 || n > LINEMAX) return;
    // The line buffer is free: the line read was copied before it was translated.
    memmove(p->line, s, n);
    Prepline(p, p->line, n);
}

void Puts(Prep *p, const char *s)
{
    Put(p, s, (int)strlen(s));
}

// A paragraph begun inside a list: a blank line, the indent of the item kept.
void Space(Prep *p)
{
    if (!p->sem.sp) return;
    p->sem.sp = 0;
    Puts(p, ".sp");
}

// The columns a text takes on the page: font changes and zero-width marks take none, a
// special character one.
int Columns(const char *s, int n)
{
    int w = 0;
    for (int i = 0; i < n; i++) {
        if (s[i] != '\\' || i + 1 >= n) {
            w += ((unsigned char)s[i] & 0xC0) != 0x80;
            continue;
        }
        char c = s[++i];
        if ((c == 'f' || c == '*') && i + 1 < n && s[i + 1] == '[') {
            // A bracketed name: \f[B], \*[Gt].
            while (i < n && s[i] != ']')
                i++;
            w += c == '*';
        } else if (c == '[') {
            while (i < n && s[i] != ']')
                i++;
            w++;
        } else if (c == 'f' || c == '*') {
            i += i + 1 < n && s[i + 1] == '(' ? 3 : 1;
            w += c == '*';
        } else if (c == '(') {
            i += 2;
            w++;
        } else if (c != '&' && c != 'c' && c != '%') {
            w++;
        }
    }
    return w;
}

// Writes the line made as a text line; a dot or an apostrophe in front is made text.
void Flush(Prep *p)
{
    Semantic *m = &p->sem;
    if (m->outlen == 0 || m->xo || m->smoff || m->fo) return;
    Space(p);
    if (m->out[0] == '.' || m->out[0] == '\'') {
        memmove(m->out + 2, m->out, m->outlen < WORKMAX - 2 ? m->outlen : WORKMAX - 2);
        memcpy(m->out, "\\&", 2);
        m->outlen = m->outlen + 2 > WORKMAX ? WORKMAX : m->outlen + 2;
    }
    Put(p, m->out, m->outlen);
    if (m->tag > 0 && Columns(m->out, m->outlen) > m->tag) Puts(p, ".br");
    m->tag = 0;
    m->outlen = 0;
    m->nospace = 0;
    m->spaced = 0;
}

// --- inline macros ---

// The callable macros and the font of their words.
const struct {
    char name[4];
    char font;
} Inlines[] = {
    {"Fl", 'B'}, {"Cm", 'B'}, {"Ic", 'B'}, {"Nm", 'B'}, {"Sy", 'B'}, {"Fd", 'B'}, {"In", 'B'},
    {"Ms", 'B'}, {"Fn", 'B'}, {"Fo", 'B'}, {"Ar", 'I'}, {"Pa", 'I'}, {"Em", 'I'}, {"Va", 'I'},
    {"Fa", 'I'}, {"Ft", 'I'}, {"Ad", 'I'}, {"Vt", 'I'}, {"Li", 0},   {"Ev", 0},   {"Dv", 0},
    {"Er", 0},   {"Cd", 0},   {"No", 0},   {"Tn", 0},   {"Sx", 0},   {"Xr", 0},   {"Mt", 0},
    {"Lk", 0},   {"An", 0},   {"St", 0},   {"Ns", 0},   {"Ap", 0},   {"Pf", 0},   {"Ta", 0},
    {"Fc", 0},   {"Bx", 0},   {"At", 0},   {"Ux", 0},   {"Nx", 0},   {"Fx", 0},   {"Ox", 0},
    {"Dx", 0},   {"Bsx", 0},  {"Ql", 0},   {"Op", 0},   {"Pq", 0},   {"Dq", 0},   {"Sq", 0},
    {"Qq", 0},   {"Aq", 0},   {"Bq", 0},   {"Brq", 0},  {"Oo", 0},   {"Oc", 0},   {"Po", 0},
    {"Pc", 0},   {"Do", 0},   {"Dc", 0},   {"So", 0},   {"Sc", 0},   {"Qo", 0},   {"Qc", 0},
    {"Ao", 0},   {"Ac", 0},   {"Bo", 0},   {"Bc", 0},   {"Bro", 0},  {"Brc", 0},  {"Eo", 0},
    {"Ec", 0},   {"Xo", 0},   {"Xc", 0},   {"Lb", 0},   {"Ot", 'I'}, {"Ud", 0},   {"Hf", 0},
    {"Tg", 0},
};

int Inline(const Tok *t)
{
    if (t->quoted || t->n < 2 || t->n > 3) return -1;
    for (int k = 0; k < (int)(sizeof Inlines / sizeof Inlines[0]); k++)
        if ((int)strlen(Inlines[k].name) == t->n && memcmp(Inlines[k].name, t->s, t->n) == 0)
            return k;
    return -1;
}

// The enclosures: the macro that takes the rest of its line, and the pairs that open and
// close apart, with what they write.
const struct {
    char whole[4], open[4], close[4];
    const char *left, *right;
} Enclosures[] = {
    {"Op", "Oo", "Oc", "[", "]"},         {"Pq", "Po", "Pc", "(", ")"},
    {"Dq", "Do", "Dc", "\\(lq", "\\(rq"}, {"Sq", "So", "Sc", "\\(oq", "\\(cq"},
    {"Qq", "Qo", "Qc", "\\(dq", "\\(dq"}, {"Aq", "Ao", "Ac", "<", ">"},
    {"Bq", "Bo", "Bc", "[", "]"},         {"Brq", "Bro", "Brc", "{", "}"},
    {"Ql", "", "", "\\(oq", "\\(cq"},     {"", "Eo", "Ec", "", ""},
};

int Enclosure(const Tok *t, int which)
{
    for (int k = 0; k < (int)(sizeof Enclosures / sizeof Enclosures[0]); k++) {
        const char *n = which == 0   ? Enclosures[k].whole
                        : which == 1 ? Enclosures[k].open
                                     : Enclosures[k].close;
        if (n[0] != '\0' && Eq(t, n)) return k;
    }
    return -1;
}

// The standards .St names.
const struct {
    const char *key, *text;
} Standards[] = {
    {"-p1003.1", "IEEE Std 1003.1 (\\(lqPOSIX.1\\(rq)"},
    {"-p1003.1-88", "IEEE Std 1003.1-1988 (\\(lqPOSIX.1\\(rq)"},
    {"-p1003.1-90", "IEEE Std 1003.1-1990 (\\(lqPOSIX.1\\(rq)"},
    {"-p1003.1-96", "ISO/IEC 9945-1:1996 (\\(lqPOSIX.1\\(rq)"},
    {"-p1003.1-2001", "IEEE Std 1003.1-2001 (\\(lqPOSIX.1\\(rq)"},
    {"-p1003.1-2004", "IEEE Std 1003.1-2004 (\\(lqPOSIX.1\\(rq)"},
    {"-p1003.1-2008", "IEEE Std 1003.1-2008 (\\(lqPOSIX.1\\(rq)"},
    {"-p1003.2", "IEEE Std 1003.2 (\\(lqPOSIX.2\\(rq)"},
    {"-p1003.2-92", "IEEE Std 1003.2-1992 (\\(lqPOSIX.2\\(rq)"},
    {"-ansiC", "ANSI X3.159-1989 (\\(lqANSI\\ C89\\(rq)"},
    {"-ansiC-89", "ANSI X3.159-1989 (\\(lqANSI\\ C89\\(rq)"},
    {"-isoC", "ISO/IEC 9899:1990 (\\(lqISO\\ C90\\(rq)"},
    {"-isoC-90", "ISO/IEC 9899:1990 (\\(lqISO\\ C90\\(rq)"},
    {"-isoC-99", "ISO/IEC 9899:1999 (\\(lqISO\\ C99\\(rq)"},
    {"-isoC-2011", "ISO/IEC 9899:2011 (\\(lqISO\\ C11\\(rq)"},
    {"-xpg4", "X/Open Portability Guide Issue\\ 4 (\\(lqXPG4\\(rq)"},
    {"-susv2", "Version\\ 2 of the Single UNIX Specification (\\(lqSUSv2\\(rq)"},
    {"-susv3", "Version\\ 3 of the Single UNIX Specification (\\(lqSUSv3\\(rq)"},
    {"-susv4", "Version\\ 4 of the Single UNIX Specification (\\(lqSUSv4\\(rq)"},
    {"-svid4", "System\\ V Interface Definition, Fourth Edition (\\(lqSVID4\\(rq)"},
};

// The systems' names, with a version after them when one is given.
const struct {
    char name[4];
    const char *text;
} Systems[] = {
    {"Bx", "BSD"},     {"Ux", "UNIX"},      {"Nx", "NetBSD"},  {"Fx", "FreeBSD"},
    {"Ox", "OpenBSD"}, {"Dx", "DragonFly"}, {"Bsx", "BSD/OS"},
};

void Run(Prep *p, Tok *t, int n);

// The words of one macro, from t[i] on to the next macro name: how many it took.
int Args(const Tok *t, int i, int n)
{
    int k = i;
    while (k < n && (t[k].quoted || Inline(&t[k]) < 0) && !Closing(&t[k]) && !Opening(&t[k]))
        k++;
    return k - i;
}

// An enclosure over t[0..n): what it holds, and the closing punctuation at the end of its
// line written after it.
void Enclose(Prep *p, int k, Tok *t, int n)
{
    Semantic *m = &p->sem;
    int end = n;
    while (end > 0 && Closing(&t[end - 1]))
        end--;
    Words(m, Enclosures[k].left, 0);
    m->nospace = 1;
    int keep = Isname(m, "SYNOPSIS");
    m->keep = (int8_t)(m->keep + keep);
    Run(p, t, end);
    Join(m, Enclosures[k].right);
    m->keep = (int8_t)(m->keep - keep);
    Run(p, t + end, n - end);
}

// Renders the words of a line of inline macros; t[0] may be a macro or a word.
void Run(Prep *p, Tok *t, int n)
{
    Semantic *m = &p->sem;
    char font = 0;
    const char *mac = "";
    int i = 0;
    while (i < n) {
        Tok *w = &t[i];
        if (Closing(w)) {
            m->nospace = 1;
            Word(m, w->s, w->n, 0);
            i++;
            continue;
        }
        if (Opening(w)) {
            Word(m, w->s, w->n, 0);
            m->nospace = 1;
            i++;
            continue;
        }
        int k = Inline(w);
        if (k < 0) {
            // A word of the macro before.
            if (strcmp(mac, "Fl") == 0) {
                char opt[256];
                int on = snprintf(opt, sizeof opt, "\\-%.*s", w->n < 250 ? w->n : 250, w->s);
                Word(m, opt, on, 'B');
            } else if (strcmp(mac, "Fa") == 0 && m->fo > 0) {
                if (m->fo > 1) Join(m, ",");
                Argument(m, w);
                m->fo++;
            } else {
                Word(m, w->s, w->n, font);
            }
            i++;
            continue;
        }
        mac = Inlines[k].name;
        font = Inlines[k].font;
        i++;
        int a = Args(t, i, n);
        int e;
        if ((e = Enclosure(w, 0)) >= 0) {
            Enclose(p, e, t + i, n - i);
            return;
        }
        if ((e = Enclosure(w, 1)) >= 0) {
            Words(m, Enclosures[e].left, 0);
            m->nospace = 1;
            continue;
        }
        if ((e = Enclosure(w, 2)) >= 0) {
            Join(m, Enclosures[e].right);
            continue;
        }
        if (strcmp(mac, "Fl") == 0 && a == 0) {
            Words(m, "\\-", 'B');
        } else if (strcmp(mac, "Ar") == 0 && a == 0) {
            Words(m, "file ...", 'I');
        } else if (strcmp(mac, "Nm") == 0) {
            if (a > 0 && m->name[0] == '\0')
                snprintf(m->name, sizeof m->name, "%.*s", t[i].n, t[i].s);
            if (a == 0 && m->name[0] != '\0') Words(m, m->name, 'B');
        } else if (strcmp(mac, "Xo") == 0 || strcmp(mac, "Xc") == 0) {
            m->xo = mac[1] == 'o';
        } else if (strcmp(mac, "Ns") == 0) {
            m->nospace = 1;
        } else if (strcmp(mac, "Ap") == 0) {
            Join(m, "'");
            m->nospace = 1;
        } else if (strcmp(mac, "Pf") == 0) {
            if (a > 0) {
                Word(m, t[i].s, t[i].n, 0);
                m->nospace = 1;
                i++;
            }
        } else if (strcmp(mac, "Ta") == 0) {
            Join(m, "\t");
            m->nospace = 1;
        } else if (strcmp(mac, "Xr") == 0 && a >= 1) {
            Word(m, t[i].s, t[i].n, 0);
            if (a >= 2) {
                m->nospace = 1;
                char sec[32];
                snprintf(sec, sizeof sec, "(%.*s)", t[i + 1].n, t[i + 1].s);
                Words(m, sec, 0);
                i++;
            }
            i++;
        } else if (strcmp(mac, "Fn") == 0 && a >= 1) {
            Word(m, t[i].s, t[i].n, 'B');
            Join(m, "(");
            m->nospace = 1;
            for (int j = 1; j < a; j++) {
                if (j > 1) Join(m, ",");
                Argument(m, &t[i + j]);
            }
            Join(m, ")");
            if (Isname(m, "SYNOPSIS")) Join(m, ";");
            i += a;
        } else if (strcmp(mac, "Fo") == 0 && a >= 1) {
            Word(m, t[i].s, t[i].n, 'B');
            Join(m, "(");
            m->nospace = 1;
            m->fo = 1;
            i++;
        } else if (strcmp(mac, "Fc") == 0) {
            Join(m, ")");
            if (Isname(m, "SYNOPSIS")) Join(m, ";");
            m->fo = 0;
            Flush(p);
        } else if (strcmp(mac, "In") == 0 && a >= 1) {
            char inc[128];
            snprintf(inc, sizeof inc, "%s<%.*s>", Isname(m, "SYNOPSIS") ? "#include " : "", t[i].n,
                     t[i].s);
            Words(m, inc, 'B');
            i++;
        } else if (strcmp(mac, "St") == 0 && a >= 1) {
            const char *text = nullptr;
            for (auto &s : Standards)
                if (Eq(&t[i], s.key)) text = s.text;
            if (text == nullptr) {
                Warn(p, "standard not known:", t[i].s, t[i].n);
                Word(m, t[i].s, t[i].n, 0);
            } else {
                Words(m, text, 0);
            }
            i++;
        } else if (strcmp(mac, "At") == 0) {
            if (a >= 1 && t[i].n >= 2 && t[i].s[0] == 'v') {
                char v[64];
                snprintf(v, sizeof v, "Version\\ %.*s AT&T UNIX", t[i].n - 1, t[i].s + 1);
                Words(m, v, 0);
                i++;
            } else {
                Words(m, "AT&T UNIX", 0);
            }
        } else if (strcmp(mac, "Lk") == 0 && a >= 1) {
            if (a >= 2) {
                for (int j = 1; j < a; j++)
                    Word(m, t[i + j].s, t[i + j].n, 0);
                Join(m, ":");
            }
            Word(m, t[i].s, t[i].n, 0);
            i += a;
        } else if (strcmp(mac, "An") == 0 && a >= 1 && t[i].n > 1 && t[i].s[0] == '-') {
            i++;
        } else if (strcmp(mac, "Ud") == 0) {
            Words(m, "currently under development.", 0);
        } else if (strcmp(mac, "Tg") == 0 || strcmp(mac, "Hf") == 0) {
            i += a;
        } else {
            int sys = -1;
            for (int s = 0; s < (int)(sizeof Systems / sizeof Systems[0]); s++)
                if (strcmp(mac, Systems[s].name) == 0) sys = s;
            if (sys >= 0) {
                char v[64];
                if (a >= 1 && sys == 0)
                    snprintf(v, sizeof v, "%.*sBSD%s%.*s", t[i].n, t[i].s, a >= 2 ? "-" : "",
                             a >= 2 ? t[i + 1].n : 0, a >= 2 ? t[i + 1].s : "");
                else if (a >= 1)
                    snprintf(v, sizeof v, "%s\\ %.*s", Systems[sys].text, t[i].n, t[i].s);
                else
                    snprintf(v, sizeof v, "%s", Systems[sys].text);
                Words(m, v, 0);
                i += a < (sys == 0 ? 2 : 1) ? a : (sys == 0 ? 2 : 1);
            }
        }
    }
}

// Renders a line of inline macros into the line made, then writes it.
// Whether a line's first word goes on the line made before: closing punctuation, a macro
// that closes an enclosure or joins.
int Continues(const Tok *t)
{
    return Closing(t) || Enclosure(t, 2) >= 0 || Eq(t, "Ns") || Eq(t, "Ap");
}

// Renders a line of inline macros into the line made, which is written when a line that
// does not go on with it comes: the text of the next line may still join it.
void Inlineline(Prep *p, const char *s, int len, int tabs)
{
    Tok t[SEMTOKMAX];
    int n = Split(s, len, t, SEMTOKMAX, tabs);
    if (n == 0 || !Continues(&t[0])) Flush(p);
    Run(p, t, n);
}

// --- the structure ---

// The width in columns that a -width or -offset argument stands for.
int Width(const Tok *t)
{
    if (Eq(t, "indent") || Eq(t, "Ds")) return 6;
    if (Eq(t, "indent-two")) return 12;
    if (Eq(t, "left") || Eq(t, "center") || Eq(t, "right")) return 0;
    char *end;
    char num[32];
    snprintf(num, sizeof num, "%.*s", t->n, t->s);
    double v = strtod(num, &end);
    if (end != num && (*end == 'n' || *end == 'm') && end[1] == '\0') return (int)(v + 0.5);
    if (end != num && *end == 'i' && end[1] == '\0') return (int)(v * 10 + 0.5);
    if (end != num && *end == '\0') return (int)v;
    // A text stands for its own width; a macro in front of it (".Dv name") is not printed.
    int w = 0, from = 0;
    if (t->n > 4 && t->s[0] == '.') {
        const char *blank = (const char *)memchr(t->s, ' ', t->n);
        if (blank != nullptr) from = (int)(blank - t->s) + 1;
    }
    for (int i = from; i < t->n; i++) {
        if (t->s[i] == '\\' && i + 1 < t->n) {
            i++;
            if (t->s[i] == '(') i += 2;
            if (t->s[i] == '&') continue;
        }
        w++;
    }
    return w;
}

void Writetitle(Prep *p, const char *source, int len)
{
    Semantic *m = &p->sem;
    char line[512];
    int n = snprintf(line, sizeof line, ".TH \"%s\" \"%s\" \"%s\" \"%.*s\"", m->title, m->section,
                     m->date, len, source);
    n = Fit(n, (int)sizeof line);
    Put(p, line, n);
    // Text is set ragged, as the semantic macros set it, and their strings are defined.
    Puts(p, ".na");
    static const char *const strings[] = {
        ".ds Am &",     ".ds Ba |",     ".ds Ge \\(>=", ".ds Gt >",    ".ds If infinity",
        ".ds Le \\(<=", ".ds Lq \\(lq", ".ds Lt <",     ".ds Na NaN",  ".ds Ne \\(!=",
        ".ds Pi pi",    ".ds Pm \\(+-", ".ds Rq \\(rq", ".ds q \\(dq",
    };
    for (const char *d : strings)
        Puts(p, d);
    m->titled = 1;
}

// The date of .Dd, its revision-control keyword taken off: "Month day, year".
void Setdate(Semantic *m, const char *s, int len)
{
    if (len > 10 && memcmp(s, "$Mdocdate:", 10) == 0) {
        s += 10;
        len -= 10;
        while (len > 0 && (Isblank(s[len - 1]) || s[len - 1] == '$'))
            len--;
    }
    while (len > 0 && Isblank(*s)) {
        s++;
        len--;
    }
    Tok t[4];
    int n = Split(s, len, t, 4, 0);
    if (n == 1 && Eq(&t[0], "$Mdocdate$")) n = len = 0;
    if (n == 3 && t[1].s[t[1].n - 1] != ',')
        snprintf(m->date, sizeof m->date, "%.*s %.*s, %.*s", t[0].n, t[0].s, t[1].n, t[1].s, t[2].n,
                 t[2].s);
    else
        snprintf(m->date, sizeof m->date, "%.*s", len, s);
}

void Heading(Prep *p, const char *mac, const char *s, int len)
{
    Semantic *m = &p->sem;
    if (!m->titled) Writetitle(p, "", 0);
    Flush(p);
    char line[512];
    int n = snprintf(line, sizeof line, ".%s %.*s", mac, len, s);
    n = Fit(n, (int)sizeof line);
    Put(p, line, n);
    // The semantic macros set their text 5 columns in.
    Puts(p, ".nr mL 5n");
    Puts(p, ".in 5n");
    Tok t[1];
    if (mac[1] == 'H') {
        // The synopsis is not hyphenated: its options and their arguments stay whole.
        if (Isname(m, "SYNOPSIS")) {
            p->hyleft = m->hyleft;
            p->hyright = m->hyright;
        }
        m->heading[0] = '\0';
        if (Split(s, len, t, 1, 0) == 1)
            snprintf(m->heading, sizeof m->heading, "%.*s", t[0].n, t[0].s);
        if (Isname(m, "SYNOPSIS")) {
            m->hyleft = p->hyleft;
            m->hyright = p->hyright;
            p->hyleft = p->hyright = 0;
        }
    }
    m->synopsis = 0;
    m->authors = 0;
    m->nlists = 0;
    m->spaced = 1;
    m->sp = m->xo = 0;
}

// A request with a number of columns.
void Putn(Prep *p, const char *request, int v)
{
    char line[64];
    int n = snprintf(line, sizeof line, "%s %d", request, v);
    n = Fit(n, (int)sizeof line);
    Put(p, line, n);
}

void Beginlist(Prep *p, Tok *t, int n)
{
    Semantic *m = &p->sem;
    Flush(p);
    Semlist l = {'t', 0, 0, 0, -1, 0};
    for (int i = 0; i < n; i++) {
        if (t[i].n < 2 || t[i].s[0] != '-') continue;
        if (Eq(&t[i], "-compact")) {
            l.compact = 1;
        } else if (Eq(&t[i], "-width") && i + 1 < n) {
            l.width = (int16_t)Width(&t[++i]);
        } else if (Eq(&t[i], "-offset") && i + 1 < n) {
            l.offset = (int8_t)(Width(&t[++i]) > 0 ? Width(&t[i]) : 0);
            if (l.offset == 0) l.offset = -1;
        } else {
            static const char kinds[] = "tag\0t hang\0h ohang\0o inset\0i bullet\0b dash\0d "
                                        "hyphen\0d enum\0e item\0m column\0c diag\0i ";
            for (const char *k = kinds; *k; k += strlen(k) + 3)
                if ((int)strlen(k) == t[i].n - 1 && memcmp(k, t[i].s + 1, t[i].n - 1) == 0)
                    l.kind = k[strlen(k) + 1];
        }
    }
    if (l.width < 0) l.width = l.kind == 't' || l.kind == 'h' ? 6 : 0;
    // Bullets and dashes have their text 4 columns in, numbers 5, unless a width says more.
    if (l.kind == 'b' || l.kind == 'd') l.width = l.width > 2 ? l.width : 2;
    if (l.kind == 'e') l.width = l.width > 3 ? l.width : 3;
    if (m->nlists > 0) {
        Puts(p, ".RS");
        l.nested = 1;
    } else if (l.offset > 0) {
        Putn(p, ".RS", l.offset);
    }
    if (l.compact) Puts(p, ".PD 0");
    if (l.kind == 'c') {
        // Columns at the widths of the strings the list gives, four apart.
        char ta[256];
        int tn = snprintf(ta, sizeof ta, ".ta"), at = 0;
        for (int i = 0; i < n; i++)
            if (t[i].quoted || t[i].s[0] != '-') {
                if (i > 0 && (Eq(&t[i - 1], "-width") || Eq(&t[i - 1], "-offset"))) continue;
                at += Width(&t[i]) + 4;
                tn += Fit(snprintf(ta + tn, sizeof ta - tn, " %dn", at), (int)sizeof ta - tn);
                if (tn >= (int)sizeof ta - 8) break;
            }
        if (!l.compact) Puts(p, ".sp");
        Put(p, ta, tn);
        Puts(p, ".nf");
    }
    if (m->nlists < SEMLISTMAX) m->lists[m->nlists] = l;
    m->nlists++;
}

void Endlist(Prep *p)
{
    Semantic *m = &p->sem;
    m->xo = 0;
    Flush(p);
    m->sp = 0;
    if (m->nlists == 0) return;
    m->nlists--;
    if (m->nlists >= SEMLISTMAX) return;
    Semlist *l = &m->lists[m->nlists];
    if (l->kind == 'c') Puts(p, ".fi");
    if (l->compact) Puts(p, ".PD");
    if (l->nested || l->offset > 0)
        Puts(p, ".RE");
    else
        Puts(p, ".in \\n(mLu"); // the text after the list at the margin again
    if (l->compact && m->nlists > 0 && m->lists[m->nlists - 1].compact) Puts(p, ".PD 0");
    m->spaced = 0;
}

void Item(Prep *p, const char *s, int len)
{
    Semantic *m = &p->sem;
    Flush(p);
    if (m->nlists == 0 || m->nlists > SEMLISTMAX) {
        Inlineline(p, s, len, 0);
        return;
    }
    Semlist *l = &m->lists[m->nlists - 1];
    l->count++;
    // A paragraph before an item: the item's own space, or a blank line in a compact list.
    if (!l->compact) m->sp = 0;
    Space(p);
    char mark[32];
    switch (l->kind) {
    case 't':
    case 'h':
        Putn(p, ".TP", l->width + 2);
        if (len == 0) {
            Puts(p, "\\&");
        } else {
            m->tag = l->width > 0 ? l->width : 1;
            Inlineline(p, s, len, 0);
        }
        break;
    case 'b':
    case 'd':
    case 'e':
        if (l->kind == 'e')
            snprintf(mark, sizeof mark, "%d.", l->count);
        else
            snprintf(mark, sizeof mark, "%s", l->kind == 'b' ? "\\(bu" : "\\-");
        {
            // The mark's own columns: one for a bullet or a dash.
            int cols = l->kind == 'e' ? (int)strlen(mark) : 1;
            char line[64];
            int n = snprintf(line, sizeof line, ".IP %s %d", mark,
                             l->width + 2 > cols + 1 ? l->width + 2 : cols + 1);
            n = Fit(n, (int)sizeof line);
            Put(p, line, n);
        }
        break;
    case 'c': Inlineline(p, s, len, 1); break;
    case 'o':
        Puts(p, ".PP");
        Inlineline(p, s, len, 0);
        Flush(p);
        Puts(p, ".br");
        break;
    case 'i':
        Puts(p, ".PP");
        {
            Tok t[SEMTOKMAX];
            Run(p, t, Split(s, len, t, SEMTOKMAX, 0));
        }
        break;
    default: Puts(p, ".PP"); break;
    }
    m->spaced = 1;
}

void Display(Prep *p, Tok *t, int n)
{
    Semantic *m = &p->sem;
    Flush(p);
    if (m->sp) m->spaced = 0;
    m->sp = 0;
    int literal = 0, offset = 0, compact = 0;
    for (int i = 0; i < n; i++) {
        if (Eq(&t[i], "-literal") || Eq(&t[i], "-unfilled")) literal = 1;
        if (Eq(&t[i], "-compact")) compact = 1;
        if (Eq(&t[i], "-offset") && i + 1 < n) offset = Width(&t[++i]);
    }
    if (!compact && !m->spaced) Puts(p, ".sp");
    // Inside a list the offset is from the body of the item.
    if (offset > 0 && m->nlists > 0) Puts(p, ".RS");
    if (offset > 0) Putn(p, ".RS", offset);
    if (literal) Puts(p, ".nf");
    m->literal = (int8_t)literal;
    m->offset = (int8_t)(offset > 0);
}

void Enddisplay(Prep *p)
{
    Semantic *m = &p->sem;
    Flush(p);
    if (m->literal) Puts(p, ".fi");
    if (m->offset) Puts(p, ".RE");
    if (m->offset && m->nlists > 0) Puts(p, ".RE");
    m->literal = m->offset = 0;
    m->spaced = 0;
}

// A field of a reference: its words, in italic for books and journals, a title in quotes.
void Reffield(Prep *p, char field, const char *s, int len)
{
    Semantic *m = &p->sem;
    char buf[SEMREFMAX];
    int n;
    if (field == 'T')
        n = snprintf(buf, sizeof buf, "\\(lq%.*s\\(rq", len, s);
    else if (field == 'B' || field == 'J')
        n = snprintf(buf, sizeof buf, "\\fI%.*s\\fR", len, s);
    else
        n = snprintf(buf, sizeof buf, "%.*s", len, s);
    n = Fit(n, (int)sizeof buf);
    if (m->reflen + n + 2 >= SEMREFMAX) return;
    if (m->reflen > 0) {
        memcpy(m->ref + m->reflen, ", ", 2);
        m->reflen += 2;
    }
    memcpy(m->ref + m->reflen, buf, n);
    m->reflen += n;
}

// The sentences of .Ex -std and .Rv -std.
void Standard(Prep *p, int ex, Tok *t, int n)
{
    Semantic *m = &p->sem;
    char name[128];
    int k = n > 0 && Eq(&t[0], "-std") ? 1 : 0;
    if (k < n)
        snprintf(name, sizeof name, "%.*s", t[k].n, t[k].s);
    else
        snprintf(name, sizeof name, "%s", m->name);
    Words(m, "The", 0);
    Words(m, name, 'B');
    if (ex) {
        Words(m, "utility exits\\ 0 on success, and\\ >0 if an error occurs.", 0);
    } else {
        Join(m, "()");
        Words(m,
              "function returns the value\\ 0 if successful; otherwise the value\\ \\-1 is "
              "returned and the global variable",
              0);
        Words(m, "errno", 'I');
        Words(m, "is set to indicate the error.", 0);
    }
    Flush(p);
}

} // namespace

int Semanticline(Prep *p, const char *line, int len)
{
    Semantic *m = &p->sem;
    if (len < 0 || len > LINEMAX) return 0;
    if (p->depth == 0 && p->src[0].lineno <= 1) {
        // A new document: decided afresh.
        memset(m, 0, offsetof(Semantic, in));
    }
    int control = len > 1 && (line[0] == '.' || line[0] == '\'');
    int i = 1;
    while (control && i < len && Isblank(line[i]))
        i++;
    int nlen = 0;
    while (control && i + nlen < len && !Isblank(line[i + nlen]))
        nlen++;
    if (!m->decided) {
        if (nlen == 0) return 0;
        m->decided = 1;
        m->on = nlen == 2 && memcmp(line + i, "Dd", 2) == 0;
    }
    // Definitions, ignored text and blocks not taken are read by the usual path.
    if (!m->on || p->indef || p->ig || p->skip > 0) return 0;
    memcpy(m->in, line, len);
    const char *s = m->in;
    if (nlen == 0) {
        // A text line; in a reference, nothing.
        if (m->inref) return 1;
        if (m->xo) {
            Tok t[SEMTOKMAX];
            Run(p, t, Split(s, len, t, SEMTOKMAX, 0));
            return 1;
        }
        Flush(p);
        Space(p);
        Put(p, s, len);
        m->spaced = 0;
        return 1;
    }
    const char *name = s + i;
    const char *args = name + nlen;
    int alen = len - i - nlen;
    while (alen > 0 && Isblank(args[0])) {
        args++;
        alen--;
    }
    auto is = [&](const char *w) { return nlen == (int)strlen(w) && memcmp(name, w, nlen) == 0; };
    Tok t[SEMTOKMAX];
    if (m->inref && name[0] == '%' && nlen == 2) {
        Reffield(p, name[1], args, alen);
        return 1;
    }
    if (is("Dd")) {
        Setdate(m, args, alen);
    } else if (is("Dt")) {
        int n = Split(args, alen, t, 3, 0);
        if (n > 0) snprintf(m->title, sizeof m->title, "%.*s", t[0].n, t[0].s);
        if (n > 1) snprintf(m->section, sizeof m->section, "%.*s", t[1].n, t[1].s);
    } else if (is("Os")) {
        // The source: its words, quoted or not, one blank apart.
        char src[256];
        int n = Split(args, alen, t, SEMTOKMAX, 0), sn = 0;
        for (int k = 0; k < n && sn + t[k].n + 1 < (int)sizeof src; k++) {
            if (k > 0) src[sn++] = ' ';
            memcpy(src + sn, t[k].s, t[k].n);
            sn += t[k].n;
        }
        if (!m->titled) Writetitle(p, src, sn);
    } else if (is("Sh") || is("Ss")) {
        Heading(p, is("Sh") ? "SH" : "SS", args, alen);
    } else if ((is("Pp") || is("Lp")) && m->nlists > 0) {
        Flush(p);
        m->sp = 1;
    } else if (is("Pp") || is("Lp")) {
        Flush(p);
        Puts(p, ".PP");
        m->spaced = 1;
    } else if (is("Nd")) {
        Flush(p);
        Words(m, "\\(em", 0);
        Tok w[SEMTOKMAX];
        Run(p, w, Split(args, alen, w, SEMTOKMAX, 0));
    } else if (is("Nm") && Isname(m, "SYNOPSIS") && m->nlists == 0 && !m->literal) {
        // Each name of the synopsis begins a line of its own, the words after it hanging.
        Flush(p);
        int n = Split(args, alen, t, SEMTOKMAX, 0);
        const char *nm = n > 0 && Inline(&t[0]) < 0 ? t[0].s : m->name;
        int nl = n > 0 && Inline(&t[0]) < 0 ? t[0].n : (int)strlen(m->name);
        if (m->synopsis > 0) Puts(p, ".PD 0");
        Putn(p, ".HP", nl + 1);
        if (m->synopsis > 0) Puts(p, ".PD");
        m->synopsis++;
        if (m->name[0] == '\0') snprintf(m->name, sizeof m->name, "%.*s", nl, nm);
        Word(m, nm, nl, 'B');
        int first = n > 0 && Inline(&t[0]) < 0 ? 1 : 0;
        Run(p, t + first, n - first);
        Flush(p);
    } else if ((is("Ft") || is("In") || is("Fd")) && Isname(m, "SYNOPSIS")) {
        // The type of a function on a line of its own, after a blank line; headers and
        // definitions one to a line, the first after a blank line.
        Flush(p);
        if (m->synopsis > 0 && (is("Ft") || !m->afterft)) Puts(p, ".PP");
        m->synopsis++;
        Inlineline(p, s + i, len - i, 0);
        Flush(p);
        Puts(p, ".br");
        m->afterft = 1 + is("Ft");
    } else if ((is("Fn") || is("Fo")) && Isname(m, "SYNOPSIS")) {
        // A function of the synopsis: its arguments hang under its name.
        Flush(p);
        if (m->synopsis > 0 && m->afterft != 2) Puts(p, ".sp");
        m->synopsis++;
        m->afterft = 0;
        Puts(p, ".PD 0");
        Puts(p, ".HP 4");
        Puts(p, ".PD");
        Inlineline(p, s + i, len - i, 0);
    } else if (is("Bl")) {
        Beginlist(p, t, Split(args, alen, t, SEMTOKMAX, 0));
    } else if (is("El")) {
        Endlist(p);
    } else if (is("It")) {
        Item(p, args, alen);
    } else if (is("Bd")) {
        Display(p, t, Split(args, alen, t, SEMTOKMAX, 0));
    } else if (is("Ed")) {
        Enddisplay(p);
    } else if (is("D1") || is("Dl")) {
        Flush(p);
        if (m->nlists > 0) Puts(p, ".RS");
        Puts(p, ".RS 6");
        if (is("Dl")) Puts(p, ".nf");
        Inlineline(p, args, alen, 0);
        Flush(p);
        if (is("Dl")) Puts(p, ".fi");
        Puts(p, ".RE");
        if (m->nlists > 0) Puts(p, ".RE");
    } else if (is("Rs")) {
        Flush(p);
        m->inref = 1;
        m->reflen = 0;
    } else if (is("Re")) {
        m->inref = 0;
        if (m->reflen > 0) {
            Add(m, m->ref, m->reflen);
            Join(m, ".");
            Flush(p);
        }
    } else if (is("Ex") || is("Rv")) {
        Flush(p);
        Standard(p, is("Ex"), t, Split(args, alen, t, SEMTOKMAX, 0));
    } else if (is("An") && Isname(m, "AUTHORS")) {
        if (m->authors++ > 0) {
            Flush(p);
            Puts(p, ".br");
        }
        Inlineline(p, s + i, len - i, 0);
    } else if (is("Sm")) {
        int n = Split(args, alen, t, 1, 0);
        m->smoff = (int8_t)(n == 0 ? !m->smoff : Eq(&t[0], "off"));
        if (!m->smoff) {
            Flush(p);
            m->nospace = 0;
        }
    } else if (is("Bk") || is("Ek") || is("Db") || is("Tg")) {
    } else if (Tok mac = {name, nlen, 0}; Inline(&mac) >= 0) {
        int columns =
            m->nlists > 0 && m->nlists <= SEMLISTMAX && m->lists[m->nlists - 1].kind == 'c';
        Inlineline(p, s + i, len - i, columns);
    } else {
        // A request of the formatter, or a macro the translation does not know: as it is,
        // to the usual path, which reports a call it drops.
        Flush(p);
        Put(p, s, len);
    }
    return 1;
}

void Semanticend(Prep *p)
{
    if (p->sem.on) {
        p->sem.xo = p->sem.smoff = p->sem.fo = 0;
        Flush(p);
    }
}
