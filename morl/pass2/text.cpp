// Text lines: dispatch, the fast path for plain words, the escape scan, and line ends.
#include <cstdio>
#include <cstring>

#include "morl/morl.h"
#include "morl/pass2/internal.h"
#include "morl/pass2/plainrun.h"
#include "morl/pass3/word.h"

namespace
{

// What one call of pass2 keeps while it scans a line.
struct Scan {
    int16_t spaces;   // consecutive spaces since the last word or tab
    int16_t tabcount; // tabs seen on this line
    int inword;       // a word is open
    int sentence;     // what was scanned last ends a sentence
    int rewrites;     // rewrites made so far, to cut off strings that lead back to themselves
    bool trsame;      // the translation table keeps plain bytes as they are
    const char *begin, *end;   // the text being scanned, the line or the rewrite, and its NUL
    Probe probe;               // the bytes of the text looked at last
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
    s->begin = s->rewrite;
    s->end = s->rewrite + replen + restlen;
    s->probe.at = nullptr;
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

// The sentence end after the n characters of a run at p: closing punctuation keeps it as
// it was, and the last other character decides it.
void Runsentence(Morl *m, Scan *s, const char *p, size_t n)
{
    size_t k = n;
    if (m->pats[PAT_CLOSE])
        while (k > 0 && Fixed::Isclosing(p[k - 1]))
            k--;
    if (k > 0) s->sentence = Endsentence(p[k - 1]);
}

// Whether c goes on with a run of ordinary characters.
bool Inrun(char c)
{
    return c && c != ' ' && c != '\t' && c != '\\' && c != '-';
}

// Every byte value in its own place.
struct Identity {
    unsigned char at[256];
    constexpr Identity() : at{}
    {
        for (int i = 0; i < 256; i++)
            at[i] = (unsigned char)i;
    }
};
constexpr Identity Same;

// Works out whether the translation table keeps every plain byte as it is.
void Retranslated(Textstate *t, const unsigned char *tr)
{
    // The plain bytes: from '!' to '~', but the hyphen and the backslash.
    const unsigned char *id = Same.at;
    const int first = '!', hyphen = '-', backslash = '\\', del = 0x7F;
    t->trsame = memcmp(tr + first, id + first, hyphen - first) == 0 &&
                memcmp(tr + hyphen + 1, id + hyphen + 1, backslash - hyphen - 1) == 0 &&
                memcmp(tr + backslash + 1, id + backslash + 1, del - backslash - 1) == 0;
}

// Whether a run of plain bytes can go into a word as it stands. Worked out once after each
// change of the table, which the package makes at every heading.
inline bool Trsame(Morl *m)
{
    if (m->text.trsame < 0) Retranslated(&m->text, m->run.trtab);
    return m->text.trsame == 1;
}

// n bytes from p to to, each through the translation table.
void Translate(const unsigned char *tr, char *to, const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        to[i] = (char)tr[(unsigned char)p[i]];
}

// n plain bytes from p to to, where the translation table keeps them as they are. Most words
// are shorter than sixteen bytes: those go in one move of sixteen when the text has that many
// up to its NUL at end and to has room for them; the bytes moved past the n are written over
// later, or lie past the NUL of the word.
void Copyplain(char *to, size_t room, const char *p, size_t n, const char *end)
{
    if (n <= 16 && room >= 16 && end - p >= 15)
        memcpy(to, p, 16);
    else
        memcpy(to, p, n);
}

// The ordinary characters from p up to the next blank, tab, backslash or hyphen (the first
// may be a hyphen that begins the word), as Ordinary takes them one by one. Returns where
// the scan goes on, or null when the word is full (already reported).
const char *Ordinaryrun(Morl *m, Scan *s, const char *p)
{
    Textstate *t = &m->text;
    // The bytes after the first are plain up to the first that is not; plain says whether
    // that one ends the run, and the first byte (which may be a hyphen) is plain too.
    size_t n = 1 + Plainrun(p + 1, s->begin, s->end, &s->probe);
    bool plain = Plainbyte((unsigned char)p[0]) && !Inrun(p[n]);
    while (Inrun(p[n]))
        n++;
    // The run goes in at once when it fits, unmarked, or when even the longest marks leave
    // room for it; otherwise a character at a time, up to where the word is full.
    if (t->wordwidth + n <= INT16_MAX) {
        if (Unmarked(t->font, m->run.fontmode)) {
            if (t->wordlen + n < WORDSIZE) {
                char *to = t->word + t->wordlen;
                if (plain && s->trsame)
                    Copyplain(to, (size_t)(WORDSIZE - t->wordlen), p, n, s->end);
                else
                    Translate(m->run.trtab, to, p, n);
                t->wordlen = (int16_t)(t->wordlen + n);
                t->word[t->wordlen] = 0;
                t->wordwidth = (int16_t)(t->wordwidth + n);
                Runsentence(m, s, p, n);
                return p + n;
            }
        } else if (t->wordlen + MAXMARKED * n < WORDSIZE) {
            Addchars(m, p, (int)n);
            t->wordwidth = (int16_t)(t->wordwidth + n);
            Runsentence(m, s, p, n);
            return p + n;
        }
    }
    for (size_t i = 0; i < n; i++)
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
    if (sentence) pass3gap(m, 2);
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

// A tab between words: sent to its stop.
void Tab(Morl *m, Scan *s)
{
    Textstate *t = &m->text;
    // The count stops at the largest 16-bit value, like the count of blanks: a line that
    // rewrites itself can hold more tabs than that, and a count that wrapped would read as few.
    if (s->tabcount < INT16_MAX) s->tabcount++;
    if (s->tabcount <= t->ntabs) pass3(m, CMD_KEEP, "tabto", nullptr, t->tabs[s->tabcount - 1]);
    s->spaces = 0;
}

// The gap of two or more blanks before a word. The count stops at the largest 16-bit value:
// a line that rewrites itself can hold more blanks than that, and a count that wrapped would
// read as few.
void Gapbefore(Morl *m, ptrdiff_t spaces)
{
    if (spaces >= 2) pass3gap(m, (int16_t)(spaces < INT16_MAX ? spaces : INT16_MAX));
}

// How the fast path takes each byte of a line.
enum : uint8_t {
    FAST_WORD,    // a byte of the word, stored through the translation table
    FAST_END,     // ends the word: a blank, a tab, or the NUL at the end of the line
    FAST_GENERAL, // a backslash or hyphen: the rest of the line is the general path's
};

struct Fastclasses {
    uint8_t of[256];
    constexpr Fastclasses() : of{}
    {
        of[0] = of[(unsigned char)' '] = of[(unsigned char)'\t'] = FAST_END;
        of[(unsigned char)'\\'] = of[(unsigned char)'-'] = FAST_GENERAL;
    }
};
constexpr Fastclasses Fastclass;

// Whether the word of n bytes at w, the last of its line, ends a sentence: a sentence end,
// then nothing but closing punctuation. The closing characters are no blanks, so what
// comes before the word can never decide.
bool Endsword(const Morl *m, const char *w, size_t n)
{
    if (!m->pats[PAT_SENTENCE]) return false;
    while (n > 0 && Fixed::Isclosing(w[n - 1]))
        n--;
    return n > 0 && Endsentence(w[n - 1]);
}

// Whether the words from here on can take the fast path: nothing marks their bytes (without
// a font, as in roman), no word is held open by \c, and no input trap waits for the line.
bool Fastok(const Textstate *t)
{
    return (t->font == 'R' || t->font == 0) && !t->cont && !t->hastrap;
}

// Plain text: words of one column per byte between blanks and tabs. Each is sent as it is
// found, with the gap and tab stops before it, as the general path would send it. Returns
// null when the rest of the line is dropped; the NUL, with the sentence end in s, when the
// line is done; or the start of the first word that holds a backslash or hyphen, with the
// blanks and tabs before it counted in s, for the general path.
const char *Fastpath(Morl *m, Scan *s, const char *from)
{
    // A word the table changes is put together here; any other is handed over where it
    // stands in the line.
    char translated[WORDSIZE];
    const char *p = from;
    s->sentence = 0;
    for (;;) {
        // The blanks before the word count from the last tab.
        const char *blanks = p;
        while (*p == ' ')
            p++;
        while (*p == '\t') {
            Tab(m, s);
            blanks = ++p;
            while (*p == ' ')
                p++;
        }
        if (!*p) return p;
        ptrdiff_t spaces = p - blanks;
        // The word's plain bytes at once; after any other byte, each byte by its class.
        size_t n = Plainrun(p, s->begin, s->end, &s->probe);
        bool plain = Fastclass.of[(unsigned char)p[n]] == FAST_END;
        if (!plain) {
            while (Fastclass.of[(unsigned char)p[n]] == FAST_WORD)
                n++;
            if (Fastclass.of[(unsigned char)p[n]] == FAST_GENERAL) {
                s->spaces = (int16_t)(spaces < INT16_MAX ? spaces : INT16_MAX);
                return p;
            }
        }
        Gapbefore(m, spaces);
        if (n > WORDSIZE - 1) {
            Diagnose(m, ERROR, LOCATED, " word too long", nullptr);
            return nullptr;
        }
        if (plain && s->trsame) {
            pass3word(m, (int16_t)n, p, n);
        } else {
            Translate(m->run.trtab, translated, p, n);
            pass3word(m, (int16_t)n, translated, n);
        }
        p += n;
        if (!*p) {
            s->sentence = Endsword(m, p - n, n);
            return p;
        }
    }
}

// Everything else: one character at a time, with escapes, tabs, hyphens and font marks.
// Returns null when the rest of the line is dropped; the NUL, with the sentence end in s,
// when the line is done; or, where the fast path can go on, the blank or tab after a word.
const char *Generalpath(Morl *m, Scan *s, const char *from)
{
    Textstate *t = &m->text;
    const char *p = from;
    for (;;) {
        char c = *p;
        if (c == 0 || c == ' ' || c == '\t') {
            if (s->inword) {
                if (!t->cont) {
                    pass3word(m, t->wordwidth, t->word, (size_t)t->wordlen);
                    if (t->split) pass3(m, CMD_KEEP, "nohyphen", nullptr, 0);
                }
                s->inword = 0;
                s->spaces = 0;
                if (c != 0 && Fastok(t)) return p;
            }
            if (c == 0) return p;
            if (c == ' ') {
                // The count stops at the largest 16-bit value: a line that rewrites itself
                // can hold more blanks than that, and a count that wrapped would read as few.
                if (s->spaces < INT16_MAX) s->spaces++;
            } else {
                Tab(m, s);
            }
            s->sentence = 0;
            p++;
            continue;
        }
        if (!s->inword) {
            if (!t->cont) {
                Emptyword(t);
                t->split = 0;
            }
            t->cont = 0;
            s->inword = 1;
            Gapbefore(m, s->spaces);
        }
        if (c == '-' && t->wordwidth > 0) {
            int16_t h = Seekhyph(m, "", 0, 0);
            if (h < 0) {
                Fontname f = Currentfont(m);
                Diagnose(m, ERROR, LOCATED, " no hyphen for font ", f.text);
                return nullptr;
            }
            Sendpiece(m, "userhyphen", m->tab.hyphs[h].text, m->tab.hyphs[h].width);
            s->sentence = 0;
            p++;
        } else if (c == '\\') {
            p = Textescape(m, s, p);
            if (!p) return nullptr;
        } else {
            p = Ordinaryrun(m, s, p);
            if (!p) return nullptr;
        }
    }
}

// A text line: its words by the fast path where they can take it and by the general path
// where not, then the end-of-line steps. Kept out of pass2, so that request lines, most of
// the lines a package plays, do not pay for setting up what a text line needs.
[[gnu::noinline]] void Textline(Morl *m, const char *line)
{
    Textstate *t = &m->text;
    Scan s;
    s.spaces = 0;
    s.tabcount = 0;
    s.inword = 0;
    s.sentence = 0;
    s.rewrites = 0;
    s.trsame = Trsame(m);
    s.begin = line;
    s.end = line + strlen(line);
    s.probe.at = nullptr;
    const char *p = line;
    while (p && *p) {
        if (Fastok(t)) p = Fastpath(m, &s, p);
        if (p && *p) p = Generalpath(m, &s, p);
    }
    if (!p) return;
    Endofline(m, s.sentence);
    Trapaction(m);
}

} // namespace

void Textinit(Textstate *t)
{
    memset(t, 0, sizeof *t);
    t->trsame = -1;
}

void pass2(Morl *m, const char *line)
{
    if (!line) {
        // The most lines there can be: "need" then breaks on a page of any length, where 999
        // would leave the pending line unwritten on a page longer than that.
        pass3(m, CMD_BREAK, "need", nullptr, INT16_MAX);
        return;
    }
    // A request line, which is never blank, first: most of the lines a package plays are.
    if (line[0] == '.') {
        Request(m, line);
        // .tr is the one request that changes the translation table.
        if (line[1] == 't' && line[2] == 'r') m->text.trsame = -1;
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
    Textline(m, line);
}
