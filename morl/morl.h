// The whole state of one morl run, as one record that every subsystem is handed.
#pragma once

#include "morl/driver/driver.h"
#include "morl/pass2/pass2.h"
#include "morl/pass3/pass3.h"
#include "morl/regex/regex.h"
#include "morl/tables/tables.h"

struct Morl {
    Run run;                  // start-up, input position, diagnostics, streams
    Callstate call;           // macro invocation
    Tables tab;               // symbol tables
    Textstate text;           // pass2
    Output out;               // pass3
    Patprog *pats[NPATTERNS]; // the pattern table, compiled at start-up
};

// Whether pattern pat of the table matches subject: the answer of the engine, given by the
// pattern's own matcher. A pattern that did not compile matches nothing, as in the engine.
inline bool Tablematch(const Morl *m, int pat, const char *subject)
{
    return m->pats[pat] && subject && Patternmatch(pat, subject);
}
