// What the files of the interpretation pass share among themselves.
#pragma once
#include <cstdint>

#include "morl/limits.h"

struct Morl;

// One evaluated argument of a numeric request.
struct Numarg {
    char sign; // 0, '+' or '-'
    double value;
    double signedvalue;
};

struct Numargs {
    Numarg arg[MAXNUMARGS];
    int16_t n;
};

// Evaluates the argument text (null or empty: no arguments) with the default unit.
// Returns 0 when the request is to be abandoned (after a report), else 1.
int Evalargs(Morl *m, const char *text, double unit, Numargs *out);

// A request line (it begins with '.').
void Request(Morl *m, const char *line);
// The internal ".^" requests.
void Configrequest(Morl *m, const char *line);
// The requests whose arguments are numeric expressions.
void Numericrequest(Morl *m, const char *line);

// A decimal number at the start of a field: sign and digits as strtol reads them, clamped
// to the 64-bit range, then the low 16 bits. No field or no digits: 0.
int16_t Fieldnum(const char *field);
