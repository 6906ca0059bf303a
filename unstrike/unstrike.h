// The overstrike filter: its run record and the operations the entry point and the tests call.
#pragma once
#include <cstdint>
#include <cstdio>

#include "shared/blockio.h"

enum {
    UNDERLINEMAX = 2048, // columns of the underline row: the longest dash-mode line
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
    const char *progname;                    // first item of every message
    int mode;                                // a Strikemode
    int kernel;                              // an Unstrikekernel that Kernelworks
    int pending;                             // the byte not yet written; 0 is none
    int underline;                           // 1: the next character written is underlined; else 0
    uint64_t rowbits[UNDERLINEMAX / 64 + 1]; // the underline row: bit c % 64 of word c / 64 set
                                             // when column c of the current output line is
                                             // underlined; clear past rowdash. The word more takes
                                             // the bits of a chunk stored across two words
    int16_t rowlen;                          // columns of the current output line
    int16_t rowdash;                         // columns up to the last underlined one, else 0
    int16_t lineno;       // line ends written so far, over all inputs; never reset
    FILE *in, *out, *err; // in: read when no file is named
    Inblock input;        // the block of the input being filtered
    Outblock output;      // what is written to out, gathered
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
