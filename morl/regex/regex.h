// The pattern compiler and the backtracking matcher behind the pattern table.
#pragma once
#include <cstdint>

// A compiled pattern: one heap block, the node program right behind the record.
struct Patprog {
    const char *Matchstart[10];  // 0: start of the last match; n: start of group n, or null
    const char *Matchend[10];    // 0: just past the last match; n: just past group n, or null
    char Firstchar;              // every match begins with it, or 0
    char Anchored;               // nonzero: every match begins at the start of the subject
    const char *Muststr;         // a literal every match contains (points into Code), or null
    int16_t Mustlen;             // its length
    unsigned char *Code;         // 156, then the nodes; lies in the same block
};

enum {
    REGMAGIC = 156,   // first byte of every program
    REGMAXSIZE = 32767, // a program of this many bytes or more is too big
};

// Compiles a pattern; null when it is null or does not compile (the reason goes to the hook).
Patprog *regcomp(const char *pattern);

// 1 when the pattern matches somewhere in subject, else 0; fills Matchstart and Matchend.
int Patmatch(Patprog *prog, const char *subject);

// Every failure text of either operation goes to the hook; by default it does nothing.
void Setreghook(void (*hook)(const char *reason));
