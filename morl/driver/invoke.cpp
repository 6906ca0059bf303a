// Macro invocation: plays macros with their arguments and decides the conditional lines.
#include <cstdio>
#include <cstring>

#include "morl/morl.h"

namespace
{

// The level being played; the caller's copy of it waits on the call stack.
struct Player {
    int remaining;     // lines of the current macro not yet fetched
    int next;          // text store index of its next line
    int macro;         // the current macro, -1 at the input level
    int cond;          // condition value of the line classified last
    int argc;          // argument slots in use, the name included
    int refused;       // calls refused for nesting in this call of macro invocation
    int form;          // the conditional form of the line to play
    const char *refat; // where the first argument reference of that line begins, or null
};

// Two work areas: a line is rewritten into the one it does not lie in, so no rewrite reads
// what it writes.
struct Work {
    char area[2][WORKSIZE];
};

char *Spare(Work *w, const char *line)
{
    const char *a = w->area[0];
    return (line >= a && line < a + WORKSIZE) ? w->area[1] : w->area[0];
}

// Appends len bytes of src at dst[*n]; what does not fit is dropped and 1 returned.
int Append(char *dst, size_t *n, const char *src, size_t len)
{
    int cut = 0;
    if (len > WORKSIZE - 1 - *n) {
        len = WORKSIZE - 1 - *n;
        cut = 1;
    }
    memcpy(dst + *n, src, len);
    *n += len;
    dst[*n] = '\0';
    return cut;
}

// A conditional in none of the known forms becomes a .tm line that reports it.
const char *Unknown(Morl *m, const char *line, char *dst)
{
    static const char lead[] = ".tm unknown .if/.ie form: ";
    size_t n = 0;
    int cut = Append(dst, &n, lead, sizeof lead - 1);
    cut |= Append(dst, &n, line, strlen(line));
    if (cut) Diagnose(m, ERROR, LOCATED, " line too long", nullptr);
    return dst;
}

// Writes s at out with every \$d replaced by argument d (by nothing when there is no such
// argument); an inserted argument is not looked at again. It goes a byte at a time: the
// lines are short and their references many, where a search and a copy for each piece
// would cost more. Returns where the text ends, or null when it reached full and was cut.
char *Expand(const Callstate *c, int argc, const char *s, char *out, char *full)
{
    while (*s) {
        if (s[0] == '\\' && s[1] == '$' && Fixed::Isdigit(s[2])) {
            int d = s[2] - '0';
            for (const char *a = d < argc ? c->slots[d] : nullptr; a && *a; a++) {
                if (out == full) return nullptr;
                *out++ = *a;
            }
            s += 3;
        } else {
            if (out == full) return nullptr;
            *out++ = *s++;
        }
    }
    return out;
}

// The line with its argument references replaced, from the first of them at from, in dst;
// what does not fit in the work area is cut and reported.
const char *Substitute(Morl *m, const char *line, const char *from, char *dst, int argc)
{
    // The part before the first reference fits: a line to play is shorter than the area.
    memcpy(dst, line, (size_t)(from - line));
    char *full = dst + WORKSIZE - 1; // the last byte is for the NUL
    char *end = Expand(&m->call, argc, from, dst + (from - line), full);
    if (!end) {
        *full = '\0';
        Diagnose(m, ERROR, LOCATED, " line too long", nullptr);
    } else {
        *end = '\0';
    }
    return dst;
}

// Decides the condition of the line (nested conditionals included) and returns what is left
// of it to play; p->cond holds the decision. The line's form is p->form; a nested
// conditional's is found here.
const char *Classify(Morl *m, Player *p, const char *line, Work *w)
{
    for (int form = p->form;; form = Lineform(m, line)) {
        if (form == FORM_PLAIN) { // most lines are
            p->cond = 1;
            return line;
        }
        int prev = p->cond;
        int neg = (form & FORM_NEGATED) != 0;
        int skip, cond;
        switch (form & ~FORM_NEGATED) {
        case FORM_ARGCOUNT: {
            skip = ARGCOUNT_HEAD + neg;
            int d = line[skip - 2] - '0', count = p->argc - 1;
            char op = line[skip - 3];
            cond = op == '=' ? count == d : op == '<' ? count < d : count > d;
            break;
        }
        case FORM_ARGTEXT: {
            skip = ARGTEXT_HEAD + neg;
            int d = line[skip - 2] - '0';
            const char *arg = d >= 0 && d < p->argc ? m->call.slots[d] : nullptr;
            if (!arg) arg = "";
            const char *text = line + skip;
            size_t len = strcspn(text, "'");
            cond = strncmp(arg, text, len) == 0;
            skip += (int)len + 2;
            break;
        }
        case FORM_NT:
            skip = NT_HEAD + neg;
            cond = line[skip - 2] == 'n';
            break;
        case FORM_EL:
            skip = 4;
            cond = 1 - prev;
            break;
        case FORM_UNKNOWN:
            // The report is played like any line, its references substituted.
            line = Unknown(m, line, Spare(w, line));
            p->refat = m->pats[PAT_ARGREF] ? Fixed::Argref(line) : nullptr;
            p->cond = 1;
            return line;
        default: p->cond = 1; return line; // no other form is made
        }
        p->cond = neg ? !cond : cond;
        if (p->cond != 1) return line;
        line += skip;
        if (!Tablematch(m, PAT_NESTEDIF, line)) return line;
    }
}

void Push(Morl *m, const Player *p)
{
    Callstate *c = &m->call;
    Callframe *f = &c->stack[c->depth++];
    f->remaining = (int16_t)p->remaining;
    f->next = (int16_t)p->next;
    f->macro = (int16_t)p->macro;
    f->cond = (int16_t)p->cond;
    f->argc = (int16_t)p->argc;
    c->slots = c->levelslots[c->depth];
    memset(c->slots, 0, sizeof c->levelslots[0]);
}

// The caller's level again. Its argument count is the one it had, which is one above its
// highest slot that is not empty: the slots are filled from 0 up.
void Pop(Morl *m, Player *p)
{
    Callstate *c = &m->call;
    Callframe *f = &c->stack[--c->depth];
    p->remaining = f->remaining;
    p->macro = f->macro;
    p->next = f->next;
    p->cond = f->cond;
    p->argc = f->argc;
    c->slots = c->levelslots[c->depth];
}

// Whether c ends an argument that is not quoted: the end of the line, a blank or a tab. No
// byte above the blank does, so most are told by one comparison.
bool Endsargument(char c)
{
    const unsigned long long ends = 1ULL << '\0' | 1ULL << '\t' | 1ULL << ' ';
    unsigned char u = (unsigned char)c;
    return u <= ' ' && (ends >> u & 1);
}

// Collects the arguments in rest into slots 1 to 9, each copied with its NUL to out, the
// slot texts of the level. An argument takes no more bytes there than it took in rest with
// the blank, tab or quotes around it, and the last one a NUL more: so they fit, since a line
// to play is shorter than the work area.
void Arguments(Callstate *c, Player *p, const char *s, char *out)
{
    static_assert(sizeof c->argtext[0] >= 3 + WORKSIZE, "the name, a line's arguments, a NUL");
    char **slots = c->slots;
    int n = 1;
    while (n < NSLOTS) {
        while (*s == ' ' || *s == '\t')
            s++;
        if (!*s) break;
        slots[n++] = out;
        if (*s == '"') {
            for (s++; *s && *s != '"';)
                *out++ = *s++;
            if (*s) s++;
        } else {
            while (!Endsargument(*s))
                *out++ = *s++;
        }
        *out++ = '\0';
    }
    p->argc = n;
}

// Plays one line: decides it, substitutes its arguments, then hands it on or calls the macro
// it names.
void Play(Morl *m, Player *p, const char *line, Work *w)
{
    line = Classify(m, p, line, w);
    if (p->cond == 0) return;
    // Where the first reference is, is known; it may lie in the condition, before what is
    // left of the line to play, and then the rest is searched.
    if (const char *from = p->refat) {
        if (from < line) from = Fixed::Argref(line);
        if (from) line = Substitute(m, line, from, Spare(w, line), p->argc);
    }

    // A line that begins with a dot names a macro by its next byte and, unless a blank
    // follows that, by the byte after it, whatever it is (the end of the line too); a tab
    // there makes a key of one byte.
    if (line[0] != '.' || !line[1]) {
        pass2(m, line);
        return;
    }
    char second = line[2] == ' ' ? '\0' : line[2];
    int16_t found =
        Findmacro(&m->tab, (unsigned char)line[1], second == '\t' ? 0 : (unsigned char)second);
    if (found < 0) {
        pass2(m, line);
        return;
    }
    Callstate *c = &m->call;
    if (c->depth >= MAXCALLS) {
        Diagnosef(m, ERROR, LOCATED, " macro nesting > %d", MAXCALLS);
        p->refused++;
        return;
    }
    Push(m, p);
    p->macro = found;
    p->next = m->tab.macros[found].first;
    p->remaining = m->tab.macros[found].count;
    p->cond = 0;
    // Slot 0 is the name, and the arguments follow it in the slot texts of the level.
    char *area = c->argtext[c->depth];
    area[0] = line[1];
    area[1] = second;
    area[2] = '\0';
    c->slots[0] = area;
    // ".x" alone has the name "x" and its end right behind it: nothing follows.
    const char *rest = line[2] == '\0' ? "" : line + (line[2] == ' ' ? 2 : 3);
    Arguments(c, p, rest, area + 3);
}

// The next line to play, or null when no level has one left. A macro whose next line was
// released (the macro was removed while it played) has ended. A line that may remove macro
// text is copied into the first work area: should it remove its own macro, it must not lose
// its text while pass2 still reads it. Every other line plays from the store.
const char *Fetch(Morl *m, Player *p, Work *w)
{
    for (;;) {
        int slot = p->next;
        const char *text =
            p->remaining > 0 && slot >= 0 && slot < MAXTEXTLINES ? m->tab.text[slot] : nullptr;
        if (text) {
            const Textplay *play = &m->tab.textplay[slot];
            p->next++;
            p->remaining--;
            p->form = play->form;
            if (play->removes) {
                size_t n = 0;
                Append(w->area[0], &n, text, strlen(text));
                text = w->area[0];
            }
            p->refat = play->refat ? text + play->refat - 1 : nullptr;
            return text;
        }
        if (m->call.depth == 0) return nullptr;
        Pop(m, p);
    }
}

} // namespace

unsigned char Lineform(const Morl *m, const char *line)
{
    // Every conditional form begins ".i" or ".e", and most lines begin otherwise.
    if (line[0] != '.' || (line[1] != 'i' && line[1] != 'e')) return FORM_PLAIN;
    if (!Tablematch(m, PAT_COND, line)) return FORM_PLAIN;
    unsigned char neg = Tablematch(m, PAT_NEGATED, line) ? FORM_NEGATED : 0;
    if (Tablematch(m, PAT_ARGCOUNT, line)) return FORM_ARGCOUNT | neg;
    if (Tablematch(m, PAT_ARGTEXT, line)) return FORM_ARGTEXT | neg;
    if (Tablematch(m, PAT_NT, line)) return FORM_NT | neg;
    if (strncmp(line, ".el ", 4) == 0) return FORM_EL;
    return FORM_UNKNOWN;
}

void Callinit(Callstate *c)
{
    memset(c, 0, sizeof *c);
    c->slots = c->levelslots[0];
}

void Invoke(Morl *m, const char *line)
{
    Work w;
    Player p = {
        0, -1, -1, 0, 0, 0, Lineform(m, line), m->pats[PAT_ARGREF] ? Fixed::Argref(line) : nullptr};
    // The two marker lines of a call, ".^=" before it and ".^#" after it, each with the line
    // number and the file, would reach the internal requests of pass2 and do nothing there,
    // so they are not built. Should a marker ever gain an effect, build them again here.
    //
    // Runaway expansion is given up, so that every input line ends in bounded time: a macro
    // that calls itself more than once doubles its work at every level, and the nesting
    // limit alone would let it run for ages, so a second refused call ends the whole call;
    // and macros that fan out to each other without end stop after a fixed count of lines.
    //
    // Nor may a document of many such calls run for hours: the lines played in the whole run
    // are bounded too, far above what any real document plays, by a budget that grows with
    // the lines read (none is read while a call plays).
    long played = 0;
    const long budget = MAXRUNPLAYED + RUNPLAYEDPERLINE * m->run.linesread;
    while (line) {
        Play(m, &p, line, &w);
        line = Fetch(m, &p, &w);
        if (!line) break; // every level has ended
        bool stop = p.refused >= 2;
        if (!stop && ++played > MAXPLAYED) {
            Diagnosef(m, ERROR, LOCATED, " macro expansion > %d lines", MAXPLAYED);
            stop = true;
        }
        if (stop) {
            while (m->call.depth > 0)
                Pop(m, &p);
            break;
        }
        if (++m->call.played > budget)
            Diagnosef(m, FATAL, LOCATED, " macro expansion > %ld lines in the run", budget);
    }
}
