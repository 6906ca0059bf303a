// The output pass: the output state, filling, breaks, adjustment, centring and pages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "morl/limits.h"

struct Morl;

// How the lines that a word breaks are adjusted (Adjust).
enum : int16_t {
    ADJ_LEFT = 0, // the left margin only
    ADJ_BOTH = 2, // both margins
};

struct Output {
    int16_t Linelen;    // columns from the left edge, the page offset inside it
    int16_t Indent;     // columns right of the page offset
    int16_t Tempindent; // added to Indent for the next written line only
    int16_t Pageoffset;
    int16_t Pagelen;
    int16_t Topmargin;
    int16_t Botmargin;
    int16_t Vspace;    // output lines taken by each text line
    int16_t Adjust;    // ADJ_BOTH or ADJ_LEFT
    int16_t Padright;  // 0: the leftmost gaps take the remainder; 1: the rightmost
    int16_t Nospace;   // 1 while "space" is ignored
    int16_t Firsthead; // nonzero: page 1 has its header too
    int16_t Lineno;    // next output line on the page, from 1
    int16_t Pageno;
    char *LH, *CH, *RH, *LF, *CF, *RF; // owned titles, or null
    char Outbuf[OUTBUFSIZE];           // the pending line
    int16_t Outlen;                    // its bytes
    int16_t Linewidth;                 // its columns; -1 when no line is pending
    int16_t Gaps[OUTBUFSIZE];          // positions of stretchable spaces
    int16_t Ngaps;
    char *Separator; // owned; between the pending line and the next word
    int16_t Seplen;
    char *Hyphen; // owned; ends the line if it breaks before the next word
    int16_t Hyphenlen;
    FILE *Trace; // when set, every call is first written here as "len|word|sarg|narg"; set it
                 // before the first call (the quick way of words is worked out with it)
    // The widest pending line that a word taking the quick way of pass3word may make, or
    // QUICK_NONE while that way is closed (the separator is not the single blank, a hyphen
    // waits, or the calls are traced), or QUICK_STALE after a call of the general way, the only
    // calls that change what it depends on (nothing else writes the output state between
    // calls): the next word works it out again.
    int Quickroom;
};

enum : int { QUICK_NONE = INT32_MIN, QUICK_STALE = INT32_MIN + 1 };

// The output state at its initial values; Separator is set by start-up.
void Outputinit(Output *o);

// What a call of the output pass is when it is not a word: len is a word's width in
// columns, 0 or more, or one of these.
enum : int16_t {
    CMD_KEEP = -1,    // a command that keeps the pending line
    CMD_BREAK = -2,   // a command that breaks the pending line first
    CMD_MESSAGE = -3, // not a command: the message of .tm, reported at once
};

// One word or command.
void pass3(Morl *m, int16_t len, const char *word, const char *sarg, int16_t narg);
// Words, and the gap before one, have a quick way of their own, inline: morl/pass3/word.h.
