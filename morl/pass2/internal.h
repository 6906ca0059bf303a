// What the files of the interpretation pass share among themselves.
#pragma once
#include <cstddef>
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

// A table of requests found by the two bytes of their names: for each pair of bytes, the
// position of its row plus one, 0 for none. The compiler builds it from the rows.
template <class Row, size_t N> struct Byname {
    const Row *rows;
    uint8_t at[256][256];
    constexpr explicit Byname(const Row (&table)[N]) : rows(table), at{}
    {
        static_assert(N < 256, "a row number must fit a byte");
        for (size_t i = 0; i < N; i++)
            at[(unsigned char)table[i].name[0]][(unsigned char)table[i].name[1]] = (uint8_t)(i + 1);
    }
    // The row of the request whose name begins the text, or null.
    const Row *Find(const char *req) const
    {
        if (req[0] == 0) return nullptr;
        int i = at[(unsigned char)req[0]][(unsigned char)req[1]];
        return i ? &rows[i - 1] : nullptr;
    }
};

// The units in which the arguments of a numeric request are read.
enum Unit {
    UNIT_WIDTH,    // across the page
    UNIT_LINE,     // down the page
    UNIT_REGISTER, // .nr: a register name, then values in the unit of u
};

// One numeric request, its arguments evaluated.
struct Numcall {
    const char *req;  // the request's name, at the start of the line after the dot
    const char *name; // the register name field of .nr, else null
    double unit;      // the default unit of the arguments
    int16_t parm;     // the parameter register of a parameter request, else -1
    Numargs a;
};

// A numeric request: its name, the unit of its arguments, its handler and, for a parameter
// request, the index of its parameter register (what Seekparm finds for the name; a unit test
// holds them together), so that the register need not be looked up on every request.
struct Numericrow {
    char name[3];
    Unit unit;
    void (*handler)(Morl *m, const Numcall *c);
    int16_t parm;
};

// The row of the numeric request whose name begins req, or null for any other request.
const Numericrow *Findnumeric(const char *req);
// A numeric request of the row, given its line.
void Numericrequest(Morl *m, const Numericrow *row, const char *line);
// The handler of the parameter requests: .ll .ls .in .ti .po .pl.
void Reqparameter(Morl *m, const Numcall *c);

// A decimal number at the start of a field: sign and digits as strtol reads them, clamped
// to the 64-bit range, then the low 16 bits. No field, no digits, or white space first: 0.
int16_t Fieldnum(const char *field);
