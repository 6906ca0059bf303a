// The quick way of a word, and of the gap before one, into the output pass, inline where the
// text path hands them over: most words only go behind the pending line, and a call for each
// would cost more than the append itself. Everything else (the first word of a line, a break,
// the trace, a word or gap too big) is the out-of-line call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "morl/morl.h"

// Any word that does not take the quick way, with what the quick way needs worked out again.
void Pass3otherword(Morl *m, int16_t len, const char *word, size_t bytes);

// Whether a word with width fits behind the pending line, in columns and in bytes, while the
// quick way is open (a closed or stale Quickroom is below any width).
inline bool Quickfits(const Output *o, int16_t len, size_t bytes)
{
    return len > 0 && o->Linewidth >= 0 && o->Linewidth + 1 + len <= o->Quickroom &&
           o->Outlen + 1 + bytes < OUTBUFSIZE;
}

// The word behind its blank, which is a gap that adjusting may stretch.
inline void Quickadd(Output *o, int16_t len, const char *word, size_t bytes)
{
    if (o->Ngaps < OUTBUFSIZE) o->Gaps[o->Ngaps++] = o->Outlen;
    char *end = o->Outbuf + o->Outlen;
    end[0] = ' ';
    memcpy(end + 1, word, bytes);
    end[1 + bytes] = 0;
    o->Outlen = (int16_t)(o->Outlen + 1 + bytes);
    o->Linewidth = (int16_t)(o->Linewidth + 1 + len);
}

// A word (len >= 0) of the given bytes, which need not end with a NUL: the call of pass3 with
// that word, no sarg and narg 0.
inline void pass3word(Morl *m, int16_t len, const char *word, size_t bytes)
{
    Output *o = &m->out;
    if (Quickfits(o, len, bytes))
        Quickadd(o, len, word, bytes);
    else
        Pass3otherword(m, len, word, bytes);
}

// The command "gap" of narg columns, where the quick way is open and the line pending: narg - 1
// blanks behind it, the last column being the blank the next word puts before itself. They
// are fixed space, no gap that adjusting stretches. The command changes nothing the quick way
// depends on, so the way stays open after it.
inline void pass3gap(Morl *m, int16_t narg)
{
    Output *o = &m->out;
    int n = narg - 1;
    if (o->Quickroom > QUICK_STALE && o->Linewidth >= 0 && n > 0 && o->Outlen + n < OUTBUFSIZE &&
        o->Linewidth + n <= INT16_MAX) {
        memset(o->Outbuf + o->Outlen, ' ', (size_t)n);
        o->Outlen = (int16_t)(o->Outlen + n);
        o->Outbuf[o->Outlen] = 0;
        o->Linewidth = (int16_t)(o->Linewidth + n);
    } else {
        pass3(m, CMD_KEEP, "gap", nullptr, narg);
    }
}
