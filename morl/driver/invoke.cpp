// Macro invocation: plays macros with their arguments and decides the conditional lines.
#include <cstdio>
#include <cstring>

#include "morl/morl.h"

namespace
{

// The level being played; the caller's copy of it waits on the call stack.
struct Player {
    int16_t remaining; // lines of the current macro not yet fetched
    int16_t next;      // text store index of its next line
    int16_t macro;     // the current macro, -1 at the input level
    int16_t cond;      // condition value of the line classified last
    int16_t argc;      // argument slots in use, the name included
    int16_t refused;   // calls refused for nesting in this call of macro invocation
    int16_t refs;      // the line to play may hold argument references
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

// Replaces every \$d by argument d (by nothing when there is no such argument); from is the
// first of them.
const char *Substitute(Morl *m, const char *line, const char *from, char *dst, int16_t argc)
{
    size_t n = 0;
    int cut = 0;
    dst[0] = '\0';
    const char *s = line;
    for (; !cut && from; from = Fixed::Argref(s)) {
        const char *to = from + 3;
        cut = Append(dst, &n, s, (size_t)(from - s));
        int d = to[-1] - '0';
        const char *arg = d >= 0 && d < argc ? m->call.slots[d] : nullptr;
        if (arg && !cut) cut = Append(dst, &n, arg, strlen(arg));
        s = to;
    }
    if (!cut) cut = Append(dst, &n, s, strlen(s));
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
        int16_t prev = p->cond;
        int16_t neg = (int16_t)Matches(m, PAT_NEGATED, line);
        int16_t skip = 0, cond = 1;
        if (!Matches(m, PAT_COND, line)) {
            cond = 1;
        } else if (Matches(m, PAT_ARGCOUNT, line)) {
            skip = (int16_t)(ARGCOUNT_HEAD + neg);
            int d = line[skip - 2] - '0', count = p->argc - 1;
            char op = line[skip - 3];
            cond = op == '=' ? count == d : op == '<' ? count < d : count > d;
            if (neg) cond = !cond;
        } else if (Matches(m, PAT_ARGTEXT, line)) {
            skip = (int16_t)(ARGTEXT_HEAD + neg);
            int d = line[skip - 2] - '0';
            const char *arg = d >= 0 && d < p->argc ? m->call.slots[d] : nullptr;
            if (!arg) arg = "";
            const char *text = line + skip;
            size_t len = strcspn(text, "'");
            cond = strncmp(arg, text, len) == 0;
            skip = (int16_t)(skip + len + 2);
            if (neg) cond = !cond;
        } else if (Matches(m, PAT_NT, line)) {
            skip = (int16_t)(NT_HEAD + neg);
            cond = line[skip - 2] == 'n';
            if (neg) cond = !cond;
        } else if (strncmp(line, ".el ", 4) == 0) {
            skip = 4;
            cond = (int16_t)(1 - prev);
        } else {
            line = Unknown(m, line, Spare(w, line));
        }
        p->cond = cond;
        if (cond != 1 || skip == 0) return line;
        line += skip;
        if (!Matches(m, PAT_NESTEDIF, line)) return line;
    }
}

int Live(Morl *m, int16_t slot)
{
    return slot >= 0 && slot < MAXTEXTLINES && m->tab.text[slot];
}

void Push(Morl *m, const Player *p)
{
    Callstate *c = &m->call;
    Callframe *f = &c->stack[c->depth++];
    f->remaining = p->remaining;
    f->next = p->next;
    f->macro = p->macro;
    f->cond = p->cond;
    f->argc = p->argc;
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

// Copies len bytes of text and a NUL into the slot texts of the current depth at *used.
char *Keepargument(Callstate *c, size_t *used, const char *text, size_t len)
{
    char *area = c->argtext[c->depth];
    const size_t size = sizeof c->argtext[0];
    if (*used >= size) *used = size - 1; // never so: the texts fit, see argtext
    size_t room = size - 1 - *used;
    if (len > room) len = room;
    char *copy = area + *used;
    memcpy(copy, text, len);
    copy[len] = '\0';
    *used += len + 1;
    return copy;
}

// Collects the arguments after the name into slots 1 to 9.
void Arguments(Morl *m, Player *p, const char *s, size_t *used)
{
    int16_t n = 1;
    while (n < NSLOTS) {
        while (*s == ' ' || *s == '\t')
            s++;
        if (!*s) break;
        const char *start = s, *end;
        if (*s == '"') {
            start = ++s;
            end = strchr(s, '"');
            if (!end) end = s + strlen(s);
            s = *end ? end + 1 : end;
        } else {
            // Arguments are short: a loop costs less here than a call of strcspn.
            while (*s && *s != ' ' && *s != '\t')
                s++;
            end = s;
        }
        size_t len = (size_t)(end - start);
        if (len > WORKSIZE - 1) len = WORKSIZE - 1;
        m->call.slots[n++] = Keepargument(&m->call, used, start, len);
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
    // follows that, by the byte after it, whatever it is (the end of the line too).
    if (line[0] != '.' || !line[1]) {
        pass2(m, line);
        return;
    }
    int len = line[2] == ' ' ? 1 : 2;
    char name[3] = {line[1], len == 2 ? line[2] : '\0', '\0'};
    int16_t found =
        Findmacro(&m->tab, (unsigned char)name[0], name[1] == '\t' ? 0 : (unsigned char)name[1]);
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
    size_t used = 0;
    c->slots[0] = Keepargument(c, &used, name, name[1] ? 2 : 1);
    // ".x" alone has the name "x" and its end right behind it: nothing follows.
    Arguments(m, p, name[1] == '\0' && len == 2 ? "" : line + len + 1, &used);
}

// The next line to play, or null when no level has one left. A macro whose next line was
// released (the macro was removed while it played) has ended. A line that may remove macro
// text is copied into the first work area: should it remove its own macro, it must not lose
// its text while pass2 still reads it. Every other line plays from the store.
const char *Fetch(Morl *m, Player *p, Work *w)
{
    while (m->call.depth > 0 && (p->remaining <= 0 || !Live(m, p->next)))
        Pop(m, p);
    if (p->remaining <= 0 || !Live(m, p->next)) return nullptr;
    const char *text = m->tab.text[p->next];
    unsigned char use = m->tab.textuse[p->next];
    p->next++;
    p->remaining--;
    p->refs = (use & TEXT_ARGREF) != 0;
    if (!(use & TEXT_REMOVES)) return text;
    size_t n = 0;
    Append(w->area[0], &n, text, strlen(text));
    return w->area[0];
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
        if (!stop && ++m->call.played > budget)
            Diagnosef(m, FATAL, LOCATED, " macro expansion > %ld lines in the run", budget);
        if (stop) {
            while (m->call.depth > 0)
                Pop(m, &p);
            break;
        }
    }
}
