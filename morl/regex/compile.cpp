// The pattern compiler: parses a pattern twice, once to size the node program, once to emit it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "morl/regex/internal.h"

namespace
{

// What a parsing step tells its caller about the text it parsed.
enum {
    HASWIDTH = 1, // never matches the empty string
    SINGLE = 2,   // matches exactly one character
    SPSTART = 4,  // begins with a piece repeated by * or ?
};

// The state of one compilation. While code is null the sizing pass runs: nothing is written,
// only size counts up; afterwards code holds size bytes and emit is the write position.
struct Compiler {
    const char *parse; // next character of the pattern text
    int npar;          // number the next group gets
    unsigned char *code;
    int32_t size;
    int emit;
    bool overrun; // the emitting pass outgrew the sized block: a consistency check
};

const char META[] = "^$.[()|?*+\\";

bool Ismult(char c)
{
    return c == '*' || c == '+' || c == '?';
}

int Fail(const char *reason)
{
    Regfail(reason);
    return -1;
}

void Count(Compiler *c, int n)
{
    // Saturates, so that no pattern text is long enough to wrap the count below the limit.
    c->size = c->size > INT32_MAX - n ? INT32_MAX : c->size + n;
}

// The emitting functions do nothing but count during the sizing pass. The emitting pass
// cannot outgrow the block, as it parses the same text; the checks only guard the block.
void Byte(Compiler *c, int b)
{
    if (!c->code) {
        Count(c, 1);
        return;
    }
    if (c->emit >= c->size) {
        c->overrun = true;
        return;
    }
    c->code[c->emit++] = (unsigned char)b;
}

// Appends a node with no next node; returns its offset (0 while sizing).
int Node(Compiler *c, Regop op)
{
    if (!c->code) {
        Count(c, 3);
        return 0;
    }
    int at = c->emit;
    Byte(c, (int)op);
    Byte(c, 0);
    Byte(c, 0);
    return at;
}

// Puts a node in front of the node at offset at, moving everything from there up.
void Insert(Compiler *c, Regop op, int at)
{
    if (!c->code) {
        Count(c, 3);
        return;
    }
    if (c->emit + 3 > c->size) {
        c->overrun = true;
        return;
    }
    memmove(c->code + at + 3, c->code + at, c->emit - at);
    c->code[at] = (unsigned char)op;
    c->code[at + 1] = 0;
    c->code[at + 2] = 0;
    c->emit += 3;
}

// Links the last node of the chain that starts at p to val.
void Tail(Compiler *c, int p, int val)
{
    if (!c->code || c->overrun) return;
    int scan = p;
    for (int next; (next = Nextof(c->code, scan)) >= 0;)
        scan = next;
    int dist = Opof(c->code, scan) == Regop::Loopback ? scan - val : val - scan;
    c->code[scan + 1] = (unsigned char)((dist >> 8) & 0xff);
    c->code[scan + 2] = (unsigned char)(dist & 0xff);
}

// Links the end of an Alt node's alternative to val; other nodes are left alone.
void Optail(Compiler *c, int p, int val)
{
    if (!c->code || c->overrun || Opof(c->code, p) != Regop::Alt) return;
    Tail(c, Operandof(p), val);
}

int Parsepattern(Compiler *c, bool group, int *flags);

// A set in brackets, the "[" already read. There are no escapes inside.
int Parseset(Compiler *c)
{
    int ret;
    if (*c->parse == '^') {
        ret = Node(c, Regop::Notinset);
        c->parse++;
    } else {
        ret = Node(c, Regop::Inset);
    }
    if (*c->parse == ']' || *c->parse == '-') Byte(c, *c->parse++);
    while (*c->parse != '\0' && *c->parse != ']') {
        if (*c->parse != '-') {
            Byte(c, *c->parse++);
            continue;
        }
        c->parse++;
        if (*c->parse == ']' || *c->parse == '\0') {
            Byte(c, '-');
            continue;
        }
        // The character before the "-" is a member already; a range goes on from it.
        int from = (unsigned char)c->parse[-2] + 1;
        int to = (unsigned char)*c->parse;
        if (from > to + 1) return Fail("invalid [] range");
        for (; from <= to; from++)
            Byte(c, from);
        c->parse++;
    }
    Byte(c, '\0');
    if (*c->parse != ']') return Fail("unmatched []");
    c->parse++;
    return ret;
}

int Parseatom(Compiler *c, int *flags)
{
    *flags = 0;
    int ret;
    char ch = *c->parse++;
    switch (ch) {
    case '^': return Node(c, Regop::Linestart);
    case '$': return Node(c, Regop::Lineend);
    case '.': *flags = HASWIDTH | SINGLE; return Node(c, Regop::Anychar);
    case '[': *flags = HASWIDTH | SINGLE; return Parseset(c);
    case '(': {
        int inner;
        ret = Parsepattern(c, true, &inner);
        *flags = inner & (HASWIDTH | SPSTART);
        return ret;
    }
    case '\0':
    case '|':
    case ')': return Fail("internal urp"); // the branch stops before these
    case '?':
    case '+':
    case '*': return Fail("?+* follows nothing");
    case '\\':
        if (*c->parse == '\0') return Fail("trailing \\");
        ret = Node(c, Regop::Literal);
        Byte(c, *c->parse++);
        Byte(c, '\0');
        *flags = HASWIDTH | SINGLE;
        return ret;
    default: break;
    }
    // A run of ordinary characters; before a repetition its last character stands alone.
    c->parse--;
    size_t len = strcspn(c->parse, META);
    if (len == 0) return Fail("internal disaster");
    if (len > 1 && Ismult(c->parse[len])) len--;
    *flags = HASWIDTH | (len == 1 ? SINGLE : 0);
    ret = Node(c, Regop::Literal);
    for (; len > 0; len--)
        Byte(c, *c->parse++);
    Byte(c, '\0');
    return ret;
}

int Parsepiece(Compiler *c, int *flags)
{
    int atom;
    int ret = Parseatom(c, &atom);
    if (ret < 0) return -1;
    char op = *c->parse;
    if (!Ismult(op)) {
        *flags = atom;
        return ret;
    }
    if (!(atom & HASWIDTH) && op != '?') return Fail("*+ operand could be empty");
    *flags = op == '+' ? HASWIDTH : SPSTART;

    if (op == '*' && (atom & SINGLE)) {
        Insert(c, Regop::Repeat0, ret);
    } else if (op == '*') {
        // Alt A1 (atom, Loopback to A1), Alt A2 (Empty E); what follows comes after E.
        Insert(c, Regop::Alt, ret);
        Optail(c, ret, Node(c, Regop::Loopback));
        Optail(c, ret, ret);
        Tail(c, ret, Node(c, Regop::Alt));
        Tail(c, ret, Node(c, Regop::Empty));
    } else if (op == '+' && (atom & SINGLE)) {
        Insert(c, Regop::Repeat1, ret);
    } else if (op == '+') {
        // atom, Alt A1 (Loopback to the atom), Alt A2 (Empty E).
        int a1 = Node(c, Regop::Alt);
        Tail(c, ret, a1);
        Tail(c, Node(c, Regop::Loopback), ret);
        Tail(c, a1, Node(c, Regop::Alt));
        Tail(c, ret, Node(c, Regop::Empty));
    } else {
        // Alt A1 (atom, then E), Alt A2 (Empty E).
        Insert(c, Regop::Alt, ret);
        Tail(c, ret, Node(c, Regop::Alt));
        int e = Node(c, Regop::Empty);
        Tail(c, ret, e);
        Optail(c, ret, e);
    }
    c->parse++;
    if (Ismult(*c->parse)) return Fail("nested *?+");
    return ret;
}

// An Alt node, then the pieces up to "|", ")" or the end.
int Parsebranch(Compiler *c, int *flags)
{
    *flags = 0;
    int ret = Node(c, Regop::Alt);
    int chain = -1;
    while (*c->parse != '\0' && *c->parse != '|' && *c->parse != ')') {
        int piece;
        int latest = Parsepiece(c, &piece);
        if (latest < 0) return -1;
        *flags |= piece & HASWIDTH;
        if (chain < 0)
            *flags |= piece & SPSTART;
        else
            Tail(c, chain, latest);
        chain = latest;
    }
    if (chain < 0) Node(c, Regop::Empty);
    return ret;
}

// The whole pattern, or the inside of a group whose "(" is already read.
int Parsepattern(Compiler *c, bool group, int *flags)
{
    *flags = HASWIDTH;
    int parno = 0, ret = -1;
    if (group) {
        if (c->npar >= NGROUPS) return Fail("too many ()");
        parno = c->npar++;
        ret = Node(c, (Regop)((int)Regop::Groupstart + parno));
    }
    for (;;) {
        int branch;
        int br = Parsebranch(c, &branch);
        if (br < 0) return -1;
        if (ret < 0)
            ret = br;
        else
            Tail(c, ret, br);
        if (!(branch & HASWIDTH)) *flags &= ~HASWIDTH;
        *flags |= branch & SPSTART;
        if (*c->parse != '|') break;
        c->parse++;
    }
    int ender = Node(c, group ? (Regop)((int)Regop::Groupend + parno) : Regop::Finish);
    Tail(c, ret, ender);
    if (c->code && !c->overrun) {
        for (int br = ret; br >= 0; br = Nextof(c->code, br))
            Optail(c, br, ender);
    }
    if (group) {
        if (*c->parse != ')') return Fail("unmatched ()");
        c->parse++;
    } else if (*c->parse != '\0') {
        return Fail(*c->parse == ')' ? "unmatched ()" : "junk on end");
    }
    return ret;
}

// The hints that let the matcher skip hopeless positions and subjects.
void Sethints(Patprog *r, int flags)
{
    const unsigned char *code = r->Code;
    int first = 1; // the top-level Alt
    int after = Nextof(code, first);
    if (after < 0 || Opof(code, after) != Regop::Finish) return;
    int scan = Operandof(first);
    if (Opof(code, scan) == Regop::Literal)
        r->Firstchar = (char)code[Operandof(scan)];
    else if (Opof(code, scan) == Regop::Linestart)
        r->Anchored = 1;
    if (!(flags & SPSTART)) return;
    // A pattern that starts with a repeat can begin anywhere; it can still be refused at
    // once when a literal that every match holds is missing.
    const char *longest = nullptr;
    size_t len = 0;
    for (; scan >= 0; scan = Nextof(code, scan)) {
        if (Opof(code, scan) != Regop::Literal) continue;
        const char *s = (const char *)code + Operandof(scan);
        if (strlen(s) >= len) {
            longest = s;
            len = strlen(s);
        }
    }
    r->Muststr = longest;
    r->Mustlen = (int16_t)len;
}

} // namespace

Patprog *regcomp(const char *pattern)
{
    if (!pattern) {
        Regfail("NULL argument");
        return nullptr;
    }
    Compiler c = {pattern, 1, nullptr, 0, 0, false};
    int flags;
    Byte(&c, REGMAGIC);
    if (Parsepattern(&c, false, &flags) < 0) return nullptr;
    if (c.size >= REGMAXSIZE) {
        Regfail("regexp too big");
        return nullptr;
    }
    Patprog *r = (Patprog *)malloc(sizeof(Patprog) + c.size);
    if (!r) {
        Regfail("out of space");
        return nullptr;
    }
    memset(r, 0, sizeof(Patprog));
    r->Code = (unsigned char *)(r + 1);

    c.parse = pattern;
    c.npar = 1;
    c.code = r->Code;
    c.emit = 0;
    Byte(&c, REGMAGIC);
    if (Parsepattern(&c, false, &flags) < 0 || c.overrun || c.emit != c.size) {
        if (c.overrun || c.emit != c.size) Regfail("internal disaster");
        free(r);
        return nullptr;
    }
    Sethints(r, flags);
    return r;
}
