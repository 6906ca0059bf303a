// The fixed capacities of morl, its unit, and the one conversion of a double to a 16-bit value.
#pragma once
#include <cmath>
#include <cstdint>

enum {
    MAXFILES = 10,       // entries of the file list
    MAXINCLUDES = 5,     // nested .so files
    MAXSOFILES = 10000,  // .so lines taken in one run: a file that includes itself stops
    LINESIZE = 256,      // an input line and its NUL
    INBLOCK = 16384,     // bytes of an input stream read at once: a quarter of the reads of
                         // stdio's blocks; 32 KB and more cost some 128 KB of peak memory
    MAXMACROS = 100,     // macro table
    MACROHASH = 256,     // places of the hash of macro names: a power of two, some two and a
                         // half times the macros, so a lookup seldom looks at two places
    MAXTEXTLINES = 1024, // macro text lines stored in one run
    MAXSTRINGS = 100,    // string table
    MAXCHARS = 256,      // character table
    MAXHYPHENS = 10,     // fonts with a hyphen
    MAXREGISTERS = 50,   // number registers
    NPARMS = 6,          // parameter registers
    MAXCALLS = 25,       // nested macro calls
    MAXPLAYED = 100000,  // macro lines played for one input line before the call is given up,
                         // so that macros that call each other without end cannot hang a line
    NSLOTS = 10,         // argument slots: the name and nine arguments
    WORKSIZE = 512,      // work area of macro invocation: 511 characters and a NUL
    MAXNUMARGS = 30,     // arguments of a numeric request
    MAXPARENS = 25,      // nested parentheses of an expression
    WORDSIZE = 256,      // the word buffer: 255 bytes and a NUL
    REWRITESIZE = 256,   // the rewrite buffer: 254 characters fit
    MAXREWRITES = 1000,  // rewrites of \*, \n and \h in one line before it is a string loop
                         // (a string that names itself), far above what a document needs
    MAXTABS = 30,        // tab stops
    TRAPSIZE = 256,      // the input trap: 255 characters and a NUL
    NHEADINGS = 10,      // heading counters of .nH
    OUTBUFSIZE = 512,    // the pending output line: 511 bytes and a NUL
    OUTBLOCK = 65536,    // the size asked of stdio for standard output to a file or pipe;
                         // given no buffer, the C library keeps a block of its own choosing
                         // (the file's block size, 4096 bytes on pipes and most files), and
                         // the run's buffer takes that size over (Outputbuffer)
    NPATTERNS = 16,      // the pattern table
    NFONTS = 3,          // the fonts B, I and R
    NSCALE = 8,          // scale indicators: i c P p u m n v
    MAXCHARWIDTH = 128,  // columns of the widest special character
};

// Basic units to the inch: every length of the language is a count of them.
constexpr double UNITSPERINCH = 240;

// Macro lines played in one run: a base of about 200 times what the largest manual page
// plays, and a share for every line read, so that a long document of ordinary calls (a
// hundred megabytes of manual pages plays some six lines per line read) never meets it while
// a short one of fanning macros still ends in a time that grows with its length.
enum { MAXRUNPLAYED = 10000000, RUNPLAYEDPERLINE = 100 };

// Every double that becomes a 16-bit count goes through here: truncated toward zero; a
// value that is not finite becomes 0; otherwise the low 16 bits, read as signed.
inline int16_t To16(double d)
{
    // Nearly every value already fits: its truncation is the result (NaN fails both tests).
    if (d > -32769.0 && d < 32768.0) return (int16_t)d;
    if (!std::isfinite(d)) return 0;
    d = std::trunc(d);
    double m = std::fmod(d, 65536.0); // exact, and keeps the sign of d
    if (m < 0) m += 65536.0;
    return (int16_t)(uint16_t)m;
}
