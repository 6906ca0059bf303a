// The pattern compiler and the backtracking matcher behind the pattern table.
#pragma once
#include <cstdint>

enum {
    NGROUPS = 10, // entry 0 for the whole match, groups 1 to 9
};

// A compiled pattern: one heap block, the node program right behind the record.
struct Patprog {
    const char *Matchstart[NGROUPS]; // 0: start of the last match; n: start of group n, or null
    const char *Matchend[NGROUPS];   // 0: just past the last match; n: just past group n, or null
    char Firstchar;                  // every match begins with it, or 0
    char Anchored;                   // nonzero: every match begins at the start of the subject
    const char *Muststr;             // a literal every match contains (points into Code), or null
    int16_t Mustlen;                 // its length
    unsigned char *Code;             // 156, then the nodes; lies in the same block
};

enum {
    REGMAGIC = 156,     // first byte of every program
    REGMAXSIZE = 32767, // a program of this many bytes or more is too big
    // A match gives up, with a reason for the hook, past these bounds, so that a hostile
    // pattern or a very long subject can neither exhaust the stack nor run for ever.
    MAXMATCHDEPTH = 10000,    // nested calls of the node matcher
    MAXMATCHSTEPS = 10000000, // nodes and repeat counts tried by one Patmatch call
};

// Node opcodes. A node is the opcode, the distance to the next node (16 bits, high byte
// first; backwards for Loopback, 0 for none), then the operand.
enum class Regop : unsigned char {
    Finish = 0,      // the match succeeds
    Linestart = 1,   // the start of the subject
    Lineend = 2,     // the end of the subject
    Anychar = 3,     // any one character
    Inset = 4,       // one character of the NUL-terminated operand
    Notinset = 5,    // one character not in the operand, never the NUL
    Alt = 6,         // one alternative (starting right after it); next is the next Alt
    Loopback = 7,    // nothing; its next node lies behind it
    Literal = 8,     // the NUL-terminated operand string
    Empty = 9,       // nothing
    Repeat0 = 10,    // the single-character operand node, as often as possible, maybe never
    Repeat1 = 11,    // the same, at least once
    Groupstart = 20, // + n: group n begins here
    Groupend = 30,   // + n: group n ends here
};

// Compiles a pattern; null when it is null or does not compile (the reason goes to the hook).
Patprog *regcomp(const char *pattern);

// 1 when the pattern matches somewhere in subject, else 0; fills Matchstart and Matchend.
int Patmatch(Patprog *prog, const char *subject);

// Every failure text of either operation goes to the hook; by default it does nothing.
void Setreghook(void (*hook)(const char *reason));
