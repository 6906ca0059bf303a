// The overstrike filter: its run record and the operations the entry point and the tests call.
#pragma once
#include <cstdint>
#include <cstdio>

#include "shared/blockio.h"

enum {
    UNDERLINEMAX = 2048, // entries of the underline row: the longest dash-mode line
    ROWSLACK = 64,       // room after the row for the entries of whole chunks stored at once
};

enum Strikemode {
    DASHMODE,  // underlining shown on a following line of '-'
    PLAINMODE, // underlining dropped
    KEEPMODE,  // underscore-backspace pairs written as they are
};

// The ways a block is filtered, all with the same output: byte runs alone (the reference), or
// chunks of 64 bytes wherever they fit, classified and gathered by portable code, classified by
// SSE2, classified by SSE2 and gathered by the SSSE3 byte shuffle, or both done with AVX2.
enum Unstrikekernel { RUNKERNEL, PORTABLEKERNEL, SSE2KERNEL, SHUFFLEKERNEL, AVX2KERNEL };

// One run of the filter. A test builds a fresh one with Unstrikeinit and its own streams.
struct Unstrike {
    const char *progname;              // first item of every message
    int mode;                          // a Strikemode
    int kernel;                        // an Unstrikekernel that Kernelworks
    int pending;                       // the byte not yet written; 0 is none
    int underline;                     // 1: the next character written is underlined; else 0
    char row[UNDERLINEMAX + ROWSLACK]; // ' ' or '-' for every character of the current
                                       // output line; blanks past the entries in use
    int16_t rowlen;                    // entries of row in use
    int16_t rowdash;                   // entries up to the last '-' of row; 0 when there is none
    int16_t lineno;                    // line ends written so far, over all inputs; never reset
    FILE *in, *out, *err;              // in: read when no file is named
    Inblock input;                     // the block of the input being filtered
    Outblock output;                   // what is written to out, gathered
};

// The last component of a command name: after the last slash, else after the last backslash.
const char *Progname(const char *command);

// The one reporter of unstrike: the program name, a colon and a blank, the message made by a
// printf format, a newline, on standard error. (The usage line has a layout of its own.)
[[gnu::format(printf, 2, 3)]] void Unstrikereport(Unstrike *u, const char *format, ...);

// Whether this build, on this machine, can filter with kernel.
bool Kernelworks(int kernel);

// Sets up a run in dash mode with nothing pending, filtered by the fastest kernel that works.
void Unstrikeinit(Unstrike *u, const char *command, FILE *in, FILE *out, FILE *err);

// Writes one byte (a character or the line end) and keeps the underline row. Returns 0, or 1
// after the overflow message when the row is full.
int Emit(Unstrike *u, int c);

// Filters one open input to its end. Returns 0, or 1 after an overflow or as soon as
// standard output has failed (Unstrikefinish reports that).
int Unstrikestream(Unstrike *u, FILE *in);

// Flushes standard output at the end of a run; returns status, or 1 after the message when
// standard output could not be written.
int Unstrikefinish(Unstrike *u, int status);

// The whole run: the first-argument rule, every input in order, the final flush. Returns the
// exit status.
int Unstrikerun(Unstrike *u, int argc, char *const argv[]);
