// The driver: start-up, the reading loop, the input pass, macro invocation,
// diagnostics and the output primitives.
#pragma once
#include <cstdint>
#include <cstdio>

#include "morl/driver/patterns.h"
#include "morl/limits.h"

struct Morl;

struct Fontent {
    char letter;  // 'B', 'I', 'R'; 0 ends the table
    char defined; // '1' when usable
};

// The unread bytes of one input stream: lines are found in a block of them, not read one by
// one. There is one for the stream of each depth of inclusion, so a .so line leaves the
// block of its file where it stands until the included file ends.
struct Inblock {
    FILE *stream;       // the stream the bytes are from; null when none is read yet
    char *bytes;        // INBLOCK bytes, allocated once for the run
    char *next;         // the first byte not yet read
    char *end;          // behind the last byte read from the stream
    bool ended, failed; // the stream ended; it failed to read (what it had is dropped)
};

struct Include {
    FILE *stream;
    char *filename; // owned
    int16_t lineno;
};

// The macro packages that have requests and a trap built in (pkgkind).
enum : int16_t {
    PKG_NONE, // no package, or one without
    PKG_MAN,  // -man
    PKG_MS,   // -ms
};

// The run's own output buffer, which spares stdio's work on every write: it takes the place
// of out's own buffer and hands out whole blocks of its size when stdio would have written
// them, so the writes, and a failing one, come at the same bytes as they would have. With
// no size, everything is written straight to out.
struct Outblock {
    char *bytes;
    size_t size, fill;
};

// The run: what start-up sets up and every pass reads.
struct Run {
    const char *progname;
    const char *libdir;
    char *filelist[MAXFILES]; // null entry: standard input
    int16_t nfiles;
    int16_t libcount;
    int16_t errflag; // set by every non-fatal diagnostic; the exit status
    char fontmode;   // 'n', 'b' or 'e'
    int16_t pkgkind; // the macro package, for the two requests and the trap built in for it
    Fontent fonts[NFONTS + 1];           // and the entry that ends the table
    unsigned char trtab[256];            // the translation table
    double widthunit, ufactor, lineunit; // the default scale factors
    char inputline[LINESIZE];            // the line read last, or the marker built
    char *filename;                      // current file name, owned, may be null
    int16_t lineno;
    FILE *instream;
    int16_t depth;   // .so files open above the current file
    int16_t sofiles; // .so files opened so far in the run
    long linesread;  // lines read from every file of the run, for the budget of played lines
    Include incstack[MAXINCLUDES];
    Inblock blocks[MAXINCLUDES + 1]; // by inclusion depth
    int16_t defining;                // macro being defined, -1 when none
    char workbuf[LINESIZE];
    int16_t outswitch; // nonzero: the output primitives write nothing
    long long outleft; // bytes that MORL_MAXOUT still allows to be written; -1: no cap
    int16_t exiting;   // set while the run ends, so a failing flush reports once
    FILE *in, *out, *err;
    Outblock outblock; // the run's own buffer in front of out, when it has one
};

// One level of the macro call stack: what the caller had.
struct Callframe {
    int16_t remaining;
    int16_t next;
    int16_t macro;
    int16_t cond;
    int16_t argc; // the slots in use: one above the highest that is not empty
};

struct Callstate {
    // The argument slots of each depth, depth 0 the input level: 0 the macro's name, 1 to 9
    // its arguments, null when empty. A call works on the slots of its own depth, so the
    // caller's wait where they are.
    char *levelslots[MAXCALLS + 1][NSLOTS];
    char **slots; // those of the current depth
    // The texts of the slots of the call at each depth: the name and the arguments, each
    // with its NUL, never more than the calling line and ten NULs.
    char argtext[MAXCALLS + 1][WORKSIZE + 2 * NSLOTS];
    Callframe stack[MAXCALLS];
    int16_t depth; // levels in use
    long played;   // macro lines played in the whole run
};

extern const char *const Patterntext[NPATTERNS];

// The heads of three conditional forms, a '!' not counted: what macro invocation skips to
// reach the rest of the line, or for PAT_ARGTEXT the text compared. A unit test holds them to
// the pattern texts.
enum {
    ARGCOUNT_HEAD = 12, // .if \n(.$=3 and a blank
    ARGTEXT_HEAD = 9,   // .if '\$1'
    NT_HEAD = 6,        // .if n and a blank
};

// Every record at its initial value, no pattern compiled, nothing read.
void Morlinit(Morl *m, const char *progname, FILE *in, FILE *out, FILE *err);
// Start-up steps after the file checks: patterns, default scale factors, the string CH,
// the separator and the translation table. Returns the error flag.
int16_t Setupshared(Morl *m);
// The whole program: start-up, reading, exit status (it returns the status).
int Morlmain(Morl *m, int argc, char **argv);
// Puts the run's own buffer in front of standard output, of the size of the buffer stdio gave
// out; nothing changes where stdio cannot tell that size, or where out is line buffered or
// unbuffered (a terminal).
void Outputbuffer(Morl *m);
// Hands what waits in the run's own buffer to out, which writes it at its next flush.
void Outputflush(Morl *m);
// Ends the run: flushes standard output (a write error is reported) and exits.
[[noreturn]] void Morlexit(Morl *m, int status);
// Gives back what the run holds (memory, open inputs), for a caller that makes many runs.
void Morlrelease(Morl *m);

// Diagnostics. A fatal message ends the run with status 1; any other sets the error flag. A
// located message shows the file name, line number and input line; a plain one follows the
// program name directly.
enum Severity : int16_t { FATAL, ERROR };
enum Form : int16_t { LOCATED, PLAIN };
void Diagnose(Morl *m, Severity severity, Form form, const char *text1, const char *text2);
// The same with the message made by a printf format.
[[gnu::format(printf, 4, 5)]] void Diagnosef(Morl *m, Severity severity, Form form,
                                             const char *format, ...);
void Pass3report(Morl *m, int16_t len, const char *word, const char *text, int16_t number,
                 const char *message);

// The reading loop's next line of the current input stream into the input line buffer, as a
// 256-byte fgets would read it: at most 255 bytes, through the newline, the newline cut.
// False at the end of the stream, or when it fails (Inputfailed tells).
bool Readline(Run *r);
bool Inputfailed(const Run *r);
// Forgets the block of the current stream, which has ended.
void Endinput(Run *r);

// The input pass and macro invocation.
// Empty argument slots and call stack (called by Morlinit).
void Callinit(Callstate *c);
void pass1(Morl *m, const char *line);
void Invoke(Morl *m, const char *line);

// The conditional forms of a line to play, as the patterns tell them: a '!' adds
// FORM_NEGATED to the three forms that take one. A line in none of the forms that begins
// like a conditional is FORM_UNKNOWN; any other line is FORM_PLAIN.
enum : unsigned char {
    FORM_PLAIN,
    FORM_ARGCOUNT, // .if \n(.$=3
    FORM_ARGTEXT,  // .if '\$1'text'
    FORM_NT,       // .if n
    FORM_EL,       // .el
    FORM_UNKNOWN,
    FORM_NEGATED = 8,
};
// The form of line: found once for a stored line as it is stored, so that a macro's lines
// are not matched against the patterns each time they play.
unsigned char Lineform(const Morl *m, const char *line);

// The output primitives.
void Putch(Morl *m, int c);
void Putstr(Morl *m, const char *s);
void Putbytes(Morl *m, const char *s, size_t n);
// The end of a line: n bytes, the last of them its newline.
void Putline(Morl *m, const char *s, size_t n);
// n blanks, or n newlines; none when n is 0 or less.
void Putblanks(Morl *m, int n);
void Putnewlines(Morl *m, int n);
int16_t Puttitle(Morl *m, const char *text, int16_t pageno, int write);
// A title part as Puttitle writes it: the text before its first '%', the page number in its
// place and the text after it; an absent text, or one without '%', has an empty number and rest.
struct Titleparts {
    const char *head, *rest;
    size_t headlen, restlen;
    char number[8];
    size_t numberlen;
};
void Splittitle(const char *text, int16_t pageno, Titleparts *p);
