// Text lines: dispatch, the fast path for plain roman lines, the escape scan, and line ends.
#include <cstdio>
#include <cstring>

#include "morl/morl.h"
#include "morl/pass2/internal.h"

namespace
{

// What one call of pass2 keeps while it scans a line.
struct Scan {
    int16_t spaces;   // consecutive spaces since the last word or tab
    int16_t tabcount; // tabs seen on this line
    int inword;       // a word is open
    int sentence;     // what was scanned last ends a sentence
    int rewrites;     // rewrites made so far, to cut off strings that lead back to themselves
    char rewrite[REWRITESIZE]; // the rewritten rest of the line
    char scratch[REWRITESIZE]; // where the next rewrite is put together
};

// The one-character text that names the current font in messages.
struct Fontname {
    char text[2];
};

Fontname Currentfont(Morl *m)
{
    Fontname f = {{m->text.font, 0}};
    return f;
}

// Where the scan goes on after a name ending at last: past it, unless the line ended there.
const char *After(const char *last)
{
    return *last ? last + 1 : last;
}

void Emptyword(Textstate *t)
{
    t->wordlen = 0;
    t->wordwidth = 0;
    t->word[0] = 0;
}

// Sends the word so far as the piece before a split, then the command that marks the split.
void Sendpiece(Morl *m, const char *command, const char *text, int16_t width)
{
    Textstate *t = &m->text;
    pass3(m, t->wordwidth, t->word, nullptr, width);
    pass3(m, CMD_KEEP, command, text, width);
    Emptyword(t);
    t->split = 1;
}

// Puts the replacement (rep, or replen spaces when rep is null) and then rest into the
// rewrite buffer. Returns where the scan goes on: the rewritten text, or rest when the
// rewrite is refused.
const char *Rewrite(Morl *m, Scan *s, const char *rep, size_t replen, const char *rest)
{
    if (s->rewrites >= MAXREWRITES) {
        Diagnose(m, ERROR, LOCATED, " string loop", nullptr);
        return rest;
    }
    size_t restlen = strlen(rest);
    if (replen + restlen > REWRITESIZE - 2) {
        Diagnose(m, ERROR, LOCATED, " line too long", nullptr);
        return rest;
    }
    // rest may lie in the rewrite buffer itself, so the new text is built apart first.
    if (rep)
        memcpy(s->scratch, rep, replen);
    else
        memset(s->scratch, ' ', replen);
    memcpy(s->scratch + replen, rest, restlen + 1);
    memcpy(s->rewrite, s->scratch, replen + restlen + 1);
    s->rewrites++;
    return s->rewrite;
}

// Widens the word by n columns. 0 when that would pass the largest 16-bit width, which the
// output pass would read as a command (reported as a word too long).
int Widen(Morl *m, int n)
{
    Textstate *t = &m->text;
    if (t->wordwidth + n > INT16_MAX) {
        Diagnose(m, ERROR, LOCATED, " word too long", nullptr);
        return 0;
    }
    t->wordwidth = (int16_t)(t->wordwidth + n);
    return 1;
}

int Endsentence(char c)
{
    return c == '.' || c == '!' || c == '?' || c == ':';
}

// Whether c, taken as a text of its own, matches the pattern of closing punctuation.
int Closing(Morl *m, char c)
{
    return m->pats[PAT_CLOSE] && c && Fixed::Isclosing(c);
}

// Whether the sentence still ends after the character c.
int Sentencegoes(Morl *m, int sentence, char c)
{
    if (Endsentence(c)) return 1;
    return sentence && Closing(m, c);
}

// One ordinary character into the word. 0 when the word is full (already reported).
int Ordinary(Morl *m, Scan *s, char c)
{
    if (Addchars(m, &c, 1) || !Widen(m, 1)) return 0;
    s->sentence = Sentencegoes(m, s->sentence, c);
    return 1;
}

// The ordinary characters from p up to the next blank, tab, backslash or hyphen (the first
// may be a hyphen that begins the word), as Ordinary takes them one by one. Returns where
// the scan goes on, or null when the word is full (already reported).
// The sentence end after the n characters of a run at p: closing punctuation keeps it as
// it was, and the last other character decides it.
void Runsentence(Morl *m, Scan *s, const char *p, int n)
{
    int k = n;
    while (k > 0 && Closing(m, p[k - 1]))
        k--;
    if (k > 0) s->sentence = Endsentence(p[k - 1]);
}

bool Inrun(char c)
{
    return c && c != ' ' && c != '\t' && c != '\\' && c != '-';
}

const char *Ordinaryrun(Morl *m, Scan *s, const char *p)
{
    Textstate *t = &m->text;
    int n = 0;
    // Unmarked, the run is translated into the word as it is scanned; it counts once all
    // of it fitted, and is taken a character at a time otherwise.
    if (Unmarked(m)) {
        int room = WORDSIZE - 1 - t->wordlen, wide = INT16_MAX - t->wordwidth;
        int limit = room < wide ? room : wide;
        char *to = t->word + t->wordlen;
        const unsigned char *tr = m->run.trtab;
        while (n < limit && (n == 0 || Inrun(p[n]))) {
            to[n] = (char)tr[(unsigned char)p[n]];
            n++;
        }
        if (n > 0 && !Inrun(p[n])) {
            t->wordlen = (int16_t)(t->wordlen + n);
            to[n] = 0;
            t->wordwidth = (int16_t)(t->wordwidth + n);
            Runsentence(m, s, p, n);
            return p + n;
        }
        t->word[t->wordlen] = 0;
    }
    if (n == 0) n = 1;
    while (Inrun(p[n]))
        n++;
    // Marked, the run goes in at once when even the longest marks leave room for it.
    if (t->wordlen + MAXMARKED * n < WORDSIZE && t->wordwidth + n <= INT16_MAX) {
        Addchars(m, p, n);
        t->wordwidth = (int16_t)(t->wordwidth + n);
        Runsentence(m, s, p, n);
        return p + n;
    }
    for (int i = 0; i < n; i++)
        if (!Ordinary(m, s, p[i])) return nullptr;
    return p + n;
}

// \f and a name.
void Changefont(Morl *m, const char name[3])
{
    Textstate *t = &m->text;
    if (name[0] == 'P') {
        t->font = t->prevfont;
        return;
    }
    const Fontent *f = m->run.fonts;
    while (f->letter && f->letter != name[0])
        f++;
    if (!f->letter || name[1]) {
        Diagnose(m, ERROR, LOCATED, " unknown font ", name);
        return;
    }
    if (f->defined != '1') {
        Diagnose(m, ERROR, LOCATED, " font undefined ", name);
        return;
    }
    t->prevfont = t->font;
    t->font = name[0];
}

// The escapes of a text line, each given the backslash at p. Each returns where the scan goes
// on, or null when the rest of the line is dropped.

// \%: the word may break here, with the hyphen of the current font.
const char *Eschyphen(Morl *m, const char *p)
{
    if (m->text.wordwidth == 0) return p + 2;
    int16_t h = Seekhyph(m, "", 0, 0);
    if (h < 0) {
        Fontname f = Currentfont(m);
        Diagnose(m, ERROR, LOCATED, " np hyphen for font ", f.text);
        return p + 2;
    }
    Sendpiece(m, "hyphen", m->tab.hyphs[h].text, m->tab.hyphs[h].width);
    return p + 2;
}

// \*: the string, read in place of the escape.
const char *Escstring(Morl *m, Scan *s, const char *p)
{
    char name[3];
    const char *next = After(Scanregname(p + 1, name));
    const char *value = Seekstr(m, name, nullptr, 0);
    if (!value || !*value) return next;
    return Rewrite(m, s, value, strlen(value), next);
}

// \f: a change of font.
const char *Escfont(Morl *m, const char *p)
{
    char name[3];
    const char *next = After(Scanregname(p + 1, name));
    Changefont(m, name);
    return next;
}

// The register of the name, or -1 after the report that there is none.
int16_t Knownregister(Morl *m, const char name[3])
{
    int16_t r = Seeknum(m, name, 0, 0);
    if (r < 0) Diagnose(m, ERROR, LOCATED, " unknown number register ", name);
    return r;
}

// \h\n: as many blanks as the register says, read in place of the escape.
const char *Escblanks(Morl *m, Scan *s, const char *p)
{
    if (p[2] != '\\' || p[3] != 'n') {
        Diagnose(m, ERROR, LOCATED, " no \\n after \\h", nullptr);
        return p + 2;
    }
    char name[3];
    const char *next = After(Scanregname(p + 3, name));
    int16_t r = Knownregister(m, name);
    if (r < 0) return next;
    int16_t v = m->tab.nums[r].value;
    if (v < 0) {
        Diagnose(m, ERROR, LOCATED, " \\h < 0 ", nullptr);
        return next;
    }
    if (v == 0) return next;
    return Rewrite(m, s, nullptr, (size_t)v, next);
}

// \k: the register marks the width of the pending output line, in basic units.
const char *Escmark(Morl *m, const char *p)
{
    char name[3];
    const char *next = After(Scanregname(p + 1, name));
    Seeknum(m, name, To16(m->out.Linewidth * m->run.widthunit), 1);
    return next;
}

// \n: the register's value in decimal, read in place of the escape.
const char *Escnumber(Morl *m, Scan *s, const char *p)
{
    char name[3];
    const char *next = After(Scanregname(p + 1, name));
    int16_t r = Knownregister(m, name);
    if (r < 0) return next;
    char digits[8];
    int n = snprintf(digits, sizeof digits, "%d", m->tab.nums[r].value);
    return Rewrite(m, s, digits, (size_t)n, next);
}

// \s: a size change, which a character device skips.
const char *Escsize(const char *p)
{
    const char *q = p + 2;
    if (*q == '+' || *q == '-') q++;
    while (*q >= '0' && *q <= '9')
        q++;
    return q;
}

// Any other: a special character, named from the character right after the backslash; with
// no such character, the backslash is an ordinary one.
const char *Escspecial(Morl *m, Scan *s, const char *p)
{
    Textstate *t = &m->text;
    char name[3];
    const char *next = After(Scanregname(p, name));
    int16_t c = Seekchar(m, name, 0, nullptr, 0);
    if (c < 0) {
        if (!Ordinary(m, s, '\\')) return nullptr;
        return p + 1;
    }
    const Charent *e = &m->tab.chars[c];
    s->sentence = 0;
    if (name[0] == 'e' && name[1] == 'm' && t->wordlen > 0) {
        Sendpiece(m, "userhyphen", e->text, e->width);
        return next;
    }
    if (Addchars(m, e->text, (int)strlen(e->text)) || !Widen(m, e->width)) return nullptr;
    return next;
}

// The escape whose backslash is at p, by the character after it.
const char *Textescape(Morl *m, Scan *s, const char *p)
{
    switch (p[1]) {
    case '%': return Eschyphen(m, p);
    case '*': return Escstring(m, s, p);
    case 'c': m->text.cont = 1; return p + 2;
    case 'f': return Escfont(m, p);
    case 'h': return Escblanks(m, s, p);
    case 'k': return Escmark(m, p);
    case 'n': return Escnumber(m, s, p);
    case 's': return Escsize(p);
    default: return Escspecial(m, s, p);
    }
}

// The end-of-line steps that both paths share.
void Endofline(Morl *m, int sentence)
{
    Textstate *t = &m->text;
    if (t->cont) return;
    if (sentence) pass3(m, CMD_KEEP, "gap", nullptr, 2);
    if (t->centre > 0) {
        pass3(m, CMD_BREAK, "center", nullptr, 0);
        t->centre--;
    } else if (!t->fill) {
        pass3(m, CMD_BREAK, "flush", nullptr, 0);
    }
}

// What the input trap does after a text line of the general path.
void Trapaction(Morl *m)
{
    Textstate *t = &m->text;
    if (!t->hastrap) return;
    switch (m->run.pkgkind) {
    case PKG_MAN:
        if (Tablematch(m, PAT_TRAPFP, t->trap)) t->font = t->prevfont;
        if (Tablematch(m, PAT_TRAPTP, t->trap)) pass3(m, CMD_BREAK, "toindent", nullptr, 0);
        break;
    case PKG_MS:
        if (Tablematch(m, PAT_TRAPTP, t->trap)) pass3(m, CMD_BREAK, "toindent", nullptr, 0);
        break;
    default: Diagnose(m, ERROR, LOCATED, " failed .it: ", t->trap); return;
    }
    t->hastrap = 0;
    t->trap[0] = 0;
}

// Plain roman text: each blank-separated run is a word of one column per byte.
void Fastpath(Morl *m, const char *line)
{
    char scratch[WORDSIZE];
    const char *p = line;
    for (;;) {
        while (*p == ' ')
            p++;
        if (!*p) break;
        int16_t n = 0;
        while (*p && *p != ' ') {
            if (n == WORDSIZE - 1) {
                Diagnose(m, ERROR, LOCATED, " word too long", nullptr);
                return;
            }
            scratch[n++] = (char)m->run.trtab[(unsigned char)*p++];
        }
        scratch[n] = 0;
        pass3word(m, n, scratch, (size_t)n);
    }
    Endofline(m, Tablematch(m, PAT_SENTENCE, line));
}

// Everything else: one character at a time, with escapes, tabs, hyphens and font marks.
void Generalpath(Morl *m, const char *line)
{
    Textstate *t = &m->text;
    Scan s;
    s.spaces = 0;
    s.tabcount = 0;
    s.inword = 0;
    s.sentence = 0;
    s.rewrites = 0;
    const char *p = line;
    for (;;) {
        char c = *p;
        if (c == 0 || c == ' ' || c == '\t') {
            if (s.inword) {
                if (!t->cont) {
                    pass3word(m, t->wordwidth, t->word, (size_t)t->wordlen);
                    if (t->split) pass3(m, CMD_KEEP, "nohyphen", nullptr, 0);
                }
                s.inword = 0;
                s.spaces = 0;
            }
            if (c == 0) break;
            // Both counts stop at the largest 16-bit value: a line that rewrites itself can
            // hold more blanks or tabs than that, and a count that wrapped would read as few.
            if (c == ' ') {
                if (s.spaces < INT16_MAX) s.spaces++;
            } else {
                if (s.tabcount < INT16_MAX) s.tabcount++;
                if (s.tabcount <= t->ntabs)
                    pass3(m, CMD_KEEP, "tabto", nullptr, t->tabs[s.tabcount - 1]);
                s.spaces = 0;
            }
            s.sentence = 0;
            p++;
            continue;
        }
        if (!s.inword) {
            if (!t->cont) {
                Emptyword(t);
                t->split = 0;
            }
            t->cont = 0;
            s.inword = 1;
            if (s.spaces >= 2) pass3(m, CMD_KEEP, "gap", nullptr, s.spaces);
        }
        if (c == '-' && t->wordwidth > 0) {
            int16_t h = Seekhyph(m, "", 0, 0);
            if (h < 0) {
                Fontname f = Currentfont(m);
                Diagnose(m, ERROR, LOCATED, " no hyphen for font ", f.text);
                return;
            }
            Sendpiece(m, "userhyphen", m->tab.hyphs[h].text, m->tab.hyphs[h].width);
            s.sentence = 0;
            p++;
        } else if (c == '\\') {
            p = Textescape(m, &s, p);
            if (!p) return;
        } else {
            p = Ordinaryrun(m, &s, p);
            if (!p) return;
        }
    }
    Endofline(m, s.sentence);
    Trapaction(m);
}

} // namespace

void Textinit(Textstate *t)
{
    memset(t, 0, sizeof *t);
}

void pass2(Morl *m, const char *line)
{
    Textstate *t = &m->text;
    if (!line) {
        // The most lines there can be: "need" then breaks on a page of any length, where 999
        // would leave the pending line unwritten on a page longer than that.
        pass3(m, CMD_BREAK, "need", nullptr, INT16_MAX);
        return;
    }
    if (Tablematch(m, PAT_BLANK, line)) {
        pass3(m, CMD_BREAK, "space", nullptr, 0);
        return;
    }
    if (line[0] == ' ' || line[0] == '\t') {
        pass3(m, CMD_BREAK, "flush", nullptr, 0);
        pass3(m, 0, "", nullptr, 0);
    }
    if (line[0] == '.') {
        Request(m, line);
        return;
    }
    if (t->font == 'R' && !t->cont && !t->hastrap && !Tablematch(m, PAT_FULLSCAN, line))
        Fastpath(m, line);
    else
        Generalpath(m, line);
}
