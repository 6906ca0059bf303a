// Macro invocation: plays macros with their arguments and decides the conditional lines.
#include <cstdio>
#include <cstring>

#include "morl/morl.h"

namespace
{

// The level being played; the caller's copy of it waits on the call stack.
struct Player {
    int remaining; // lines of the current macro not yet fetched
    int next;      // text store index of its next line
    int macro;     // the current macro, -1 at the input level
    int cond;      // condition value of the line classified last
    int argc;      // argument slots in use, the name included
    int refused;   // calls refused for nesting in this call of macro invocation
    int refs;      // the line to play may hold argument references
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

// Puts c at dst[*n] unless the work area is full (its last byte is for the NUL).
bool Put(char *dst, size_t *n, char c)
{
    if (*n >= WORKSIZE - 1) return false;
    dst[(*n)++] = c;
    return true;
}

// Replaces every \$d by argument d (by nothing when there is no such argument); from is the
// first of them, and an inserted argument is not looked at again. The rest of the line is
// built a byte at a time: it is short and its references many, where a search and a copy
// for each piece would cost more.
const char *Substitute(Morl *m, const char *line, const char *from, char *dst, int argc)
{
    size_t n = (size_t)(from - line); // it fits: a line to play is at most WORKSIZE - 1 bytes
    memcpy(dst, line, n);
    bool cut = false;
    for (const char *s = from; *s && !cut;) {
        if (s[0] == '\\' && s[1] == '$' && Fixed::Isdigit(s[2])) {
            int d = s[2] - '0';
            for (const char *a = d < argc ? m->call.slots[d] : nullptr; a && *a && !cut; a++)
                cut = !Put(dst, &n, *a);
            s += 3;
        } else {
            cut = !Put(dst, &n, *s++);
        }
    }
    dst[n] = '\0';
    if (cut) Diagnose(m, ERROR, LOCATED, " line too long", nullptr);
    return dst;
}

int Matches(Morl *m, int pat, const char *line)
{
    return Tablematch(m, pat, line);
}

// Decides the condition of the line (nested conditionals included) and returns what is left
// of it to play; p->cond holds the decision.
const char *Classify(Morl *m, Player *p, const char *line, Work *w)
{
    for (;;) {
        // Every conditional form begins ".i" or ".e", and most lines played begin otherwise:
        // they are plain lines, whatever the patterns would say of the rest.
        if (line[0] != '.' || (line[1] != 'i' && line[1] != 'e')) {
            p->cond = 1;
            return line;
        }
        int prev = p->cond;
        int neg = Matches(m, PAT_NEGATED, line);
        int skip = 0, cond = 1;
        if (!Matches(m, PAT_COND, line)) {
            cond = 1;
        } else if (Matches(m, PAT_ARGCOUNT, line)) {
            skip = ARGCOUNT_HEAD + neg;
            int d = line[skip - 2] - '0', count = p->argc - 1;
            char op = line[skip - 3];
            cond = op == '=' ? count == d : op == '<' ? count < d : count > d;
            if (neg) cond = !cond;
        } else if (Matches(m, PAT_ARGTEXT, line)) {
            skip = ARGTEXT_HEAD + neg;
            int d = line[skip - 2] - '0';
            const char *arg = d >= 0 && d < p->argc ? m->call.slots[d] : nullptr;
            if (!arg) arg = "";
            const char *text = line + skip;
            size_t len = strcspn(text, "'");
            cond = strncmp(arg, text, len) == 0;
            skip += (int)len + 2;
            if (neg) cond = !cond;
        } else if (Matches(m, PAT_NT, line)) {
            skip = NT_HEAD + neg;
            cond = line[skip - 2] == 'n';
            if (neg) cond = !cond;
        } else if (strncmp(line, ".el ", 4) == 0) {
            skip = 4;
            cond = 1 - prev;
        } else {
            line = Unknown(m, line, Spare(w, line));
        }
        p->cond = cond;
        if (cond != 1 || skip == 0) return line;
        line += skip;
        if (!Matches(m, PAT_NESTEDIF, line)) return line;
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
    memcpy(f->slots, c->slots, sizeof f->slots);
    memset(c->slots, 0, sizeof c->slots);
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
    memcpy(c->slots, f->slots, sizeof c->slots);
}

// Collects the arguments in rest into slots 1 to 9. rest is copied once into area, the slot
// texts of the level, and each argument ends there with a NUL put in place of the blank, tab
// or closing quote that ends it.
void Arguments(Callstate *c, Player *p, const char *rest, char *area, size_t room)
{
    size_t len = strnlen(rest, room - 1); // all of it: a line is shorter than the area
    memcpy(area, rest, len);
    area[len] = '\0';
    char *s = area;
    int n = 1;
    while (n < NSLOTS) {
        while (*s == ' ' || *s == '\t')
            s++;
        if (!*s) break;
        char *start = s;
        if (*s == '"') {
            start = ++s;
            while (*s && *s != '"')
                s++;
        } else {
            while (*s && *s != ' ' && *s != '\t')
                s++;
        }
        c->slots[n++] = start;
        if (*s) *s++ = '\0';
    }
    p->argc = n;
}

// Plays one line: decides it, substitutes its arguments, then hands it on or calls the macro
// it names.
void Play(Morl *m, Player *p, const char *line, Work *w)
{
    line = Classify(m, p, line, w);
    if (p->cond == 0) return;
    if (p->refs && m->pats[PAT_ARGREF]) {
        const char *from = Fixed::Argref(line);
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
    Arguments(c, p, rest, area + 3, sizeof c->argtext[0] - 3);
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
            unsigned char use = m->tab.textuse[slot];
            p->next++;
            p->remaining--;
            p->refs = (use & TEXT_ARGREF) != 0;
            if (!(use & TEXT_REMOVES)) return text;
            size_t n = 0;
            Append(w->area[0], &n, text, strlen(text));
            return w->area[0];
        }
        if (m->call.depth == 0) return nullptr;
        Pop(m, p);
    }
}

} // namespace

void Callinit(Callstate *c)
{
    memset(c, 0, sizeof *c);
}

void Invoke(Morl *m, const char *line)
{
    Work w;
    Player p = {0, -1, -1, 0, 0, 0, 1};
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
