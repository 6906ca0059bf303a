// The backtracking matcher of compiled patterns, and the failure hook of the engine.
#include <cstring>

#include "morl/regex/internal.h"

namespace
{

void Quiet(const char *) {}

// The one piece of engine state outside the records: where failure reasons go.
void (*reghook)(const char *) = Quiet;

// The state of one Patmatch call.
struct Matcher {
    const unsigned char *code;
    const char *input;   // current input position
    const char *bol;     // start of the subject, for Linestart
    const char **startp; // the Matchstart and Matchend being filled
    const char **endp;
    long steps;         // work done so far, against MAXMATCHSTEPS
    int depth;          // nested Matchnode calls, against MAXMATCHDEPTH
    const char *giveup; // set when the whole call fails: the reason
};

int Matchnode(Matcher *m, int scan);

// Whether c is one of the members of a set; a plain loop, as sets are short.
inline bool Member(const char *set, char c)
{
    for (; *set != '\0'; set++)
        if (*set == c) return true;
    return false;
}

// Ends the whole call: a bound is passed or the program is damaged, and no result of the
// call can be trusted. The first reason is the one reported.
void Giveup(Matcher *m, const char *reason)
{
    if (!m->giveup) m->giveup = reason;
}

bool Spend(Matcher *m, long n)
{
    m->steps += n;
    if (m->steps <= MAXMATCHSTEPS) return true;
    Giveup(m, "match too long");
    return false;
}

// How many characters from the input position the single-character node matches in a row;
// the input position moves past them.
long Countrun(Matcher *m, int node)
{
    const char *s = m->input;
    const char *opnd = (const char *)m->code + Operandof(node);
    long n = 0;
    switch (Opof(m->code, node)) {
    case Regop::Anychar: n = (long)strlen(s); break;
    case Regop::Literal:
        while (s[n] == *opnd)
            n++;
        break;
    case Regop::Inset:
        while (s[n] != '\0' && Member(opnd, s[n]))
            n++;
        break;
    case Regop::Notinset:
        while (s[n] != '\0' && !Member(opnd, s[n]))
            n++;
        break;
    default: Giveup(m, "internal foulup"); return 0;
    }
    m->input += n;
    return n;
}

// Repeat0 and Repeat1: the longest run first, then shorter ones while the rest fails.
int Matchrepeat(Matcher *m, int scan, int next)
{
    char lookahead = '\0';
    if (next >= 0 && Opof(m->code, next) == Regop::Literal)
        lookahead = (char)m->code[Operandof(next)];
    long least = Opof(m->code, scan) == Regop::Repeat0 ? 0 : 1;
    const char *save = m->input;
    long n = Countrun(m, Operandof(scan));
    if (m->giveup || !Spend(m, n)) return 0;
    for (; n >= least; n--) {
        m->input = save + n;
        if (lookahead != '\0' && *m->input != lookahead) continue;
        if (!Spend(m, 1)) return 0;
        if (Matchnode(m, next)) return 1;
        if (m->giveup) return 0;
    }
    return 0;
}

// Walks the chain from scan; the choices, groups and repeats recurse for the rest.
int Walk(Matcher *m, int scan)
{
    const unsigned char *code = m->code;
    while (scan >= 0) {
        if (!Spend(m, 1)) return 0;
        int next = Nextof(code, scan);
        const char *opnd = (const char *)code + Operandof(scan);
        int op = (int)Opof(code, scan);
        switch ((Regop)op) {
        case Regop::Finish: return 1;
        case Regop::Linestart:
            if (m->input != m->bol) return 0;
            break;
        case Regop::Lineend:
            if (*m->input != '\0') return 0;
            break;
        case Regop::Anychar:
            if (*m->input == '\0') return 0;
            m->input++;
            break;
        case Regop::Literal: {
            // The first character decides most failures; the rest is compared after it.
            if (*opnd != *m->input) return 0;
            const char *in = m->input + 1;
            for (opnd++; *opnd != '\0'; opnd++, in++)
                if (*opnd != *in) return 0;
            m->input = in;
            break;
        }
        case Regop::Inset:
            if (*m->input == '\0' || !Member(opnd, *m->input)) return 0;
            m->input++;
            break;
        case Regop::Notinset:
            if (*m->input == '\0' || Member(opnd, *m->input)) return 0;
            m->input++;
            break;
        case Regop::Empty:
        case Regop::Loopback: break;
        case Regop::Alt:
            if (next < 0 || Opof(code, next) != Regop::Alt) {
                next = Operandof(scan); // a choice of one needs no recursion
                break;
            }
            for (; scan >= 0 && Opof(code, scan) == Regop::Alt; scan = Nextof(code, scan)) {
                const char *save = m->input;
                if (Matchnode(m, Operandof(scan))) return 1;
                if (m->giveup) return 0;
                m->input = save;
            }
            return 0;
        case Regop::Repeat0:
        case Regop::Repeat1: return Matchrepeat(m, scan, next);
        default:
            if (op > (int)Regop::Groupstart && op < (int)Regop::Groupstart + NGROUPS) {
                // Filled on the way back from the successful rest, and only when still
                // empty, so a group inside a repetition keeps its last iteration.
                int n = op - (int)Regop::Groupstart;
                const char *save = m->input;
                if (!Matchnode(m, next)) return 0;
                if (!m->startp[n]) m->startp[n] = save;
                return 1;
            }
            if (op > (int)Regop::Groupend && op < (int)Regop::Groupend + NGROUPS) {
                int n = op - (int)Regop::Groupend;
                const char *save = m->input;
                if (!Matchnode(m, next)) return 0;
                if (!m->endp[n]) m->endp[n] = save;
                return 1;
            }
            Giveup(m, "memory corruption");
            return 0;
        }
        scan = next;
    }
    Giveup(m, "corrupted pointers");
    return 0;
}

int Matchnode(Matcher *m, int scan)
{
    if (m->depth >= MAXMATCHDEPTH) {
        Giveup(m, "match too deep");
        return 0;
    }
    m->depth++;
    int r = Walk(m, scan);
    m->depth--;
    return r;
}

void Clearpositions(Patprog *prog)
{
    for (int i = 0; i < NGROUPS; i++) {
        prog->Matchstart[i] = nullptr;
        prog->Matchend[i] = nullptr;
    }
}

// One attempt at position p. The positions need no clearing here: they are only written on
// the way back from a success, so a failed attempt leaves them as null as it found them.
int Attempt(Matcher *m, Patprog *prog, const char *p)
{
    m->input = p;
    if (!Matchnode(m, 1)) return 0;
    prog->Matchstart[0] = p;
    prog->Matchend[0] = m->input;
    return 1;
}

// The characters with which a match can begin, when every branch of the top level begins
// with a literal or a set: the first character of each literal and the members of each set,
// into starts (room for 256 and a NUL). Attempts at other places would fail at their first
// node, so the search can skip straight from one of these characters to the next.
bool Startset(const unsigned char *code, char *starts)
{
    int n = 0;
    for (int br = 1; br >= 0 && Opof(code, br) == Regop::Alt; br = Nextof(code, br)) {
        int first = Operandof(br);
        const char *opnd = (const char *)code + Operandof(first);
        size_t len;
        switch (Opof(code, first)) {
        case Regop::Literal: len = 1; break;
        case Regop::Inset: len = strlen(opnd); break;
        default: return false;
        }
        if (n + len > 256) return false;
        memcpy(starts + n, opnd, len);
        n += (int)len;
    }
    starts[n] = '\0';
    return true;
}

} // namespace

void Regfail(const char *reason)
{
    reghook(reason);
}

void Setreghook(void (*hook)(const char *reason))
{
    reghook = hook ? hook : Quiet;
}

int Patmatch(Patprog *prog, const char *subject)
{
    if (!prog || !subject) {
        Regfail("NULL parameter");
        return 0;
    }
    if (!prog->Code || prog->Code[0] != REGMAGIC) {
        Regfail("corrupted program");
        return 0;
    }
    // No positions of an earlier subject survive a call that finds nothing.
    Clearpositions(prog);
    if (prog->Muststr) {
        const char *s = subject;
        while ((s = strchr(s, prog->Muststr[0])) != nullptr) {
            if (strncmp(s, prog->Muststr, prog->Mustlen) == 0) break;
            s++;
        }
        if (!s) return 0;
    }
    Matcher m = {prog->Code, subject, subject, prog->Matchstart, prog->Matchend, 0, 0, nullptr};
    int found = 0;
    if (prog->Anchored) {
        found = Attempt(&m, prog, subject);
    } else if (prog->Firstchar != '\0') {
        for (const char *s = subject; !found && !m.giveup && (s = strchr(s, prog->Firstchar)); s++)
            found = Attempt(&m, prog, s);
    } else if (char starts[257]; Startset(prog->Code, starts)) {
        for (const char *s = subject; !found && !m.giveup && (s = strpbrk(s, starts)); s++)
            found = Attempt(&m, prog, s);
    } else {
        const char *s = subject;
        do {
            found = Attempt(&m, prog, s);
        } while (!found && !m.giveup && *s++ != '\0');
    }
    if (m.giveup) {
        Regfail(m.giveup);
        return 0;
    }
    return found;
}
