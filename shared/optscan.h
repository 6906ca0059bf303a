// The option scanner shared by morl and glyphmap: one letter at a time, as a filter expects.
#pragma once
#include <cstdio>

// Scanner state across calls. A caller builds one with Optinit and passes it to every call.
struct Optscan {
    int index;       // next argument to examine, from 1
    int pos;         // position within that argument, from 1
    const char *arg; // argument of the last option, or null
    int printerrors; // nonzero: the scanner writes its own two messages
};

enum { OPTEND = -1 };

void Optinit(Optscan *s);

// Returns the next option letter, '?' for an unknown letter or a missing argument
// (after writing the message to err when printerrors is set), or OPTEND when the
// options are over; s->index is then the first operand. Letters followed by ':' in
// letters take an argument, attached or in the next word.
int Optnext(Optscan *s, int argc, char *const argv[], const char *letters, FILE *err);
