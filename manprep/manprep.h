// The manual-page preprocessor: its limits, its run record and the operations the entry point
// and the tests call.
#pragma once
#include <cstdint>
#include <cstdio>

enum {
    LINEMAX = 65535,   // a logical input line, continuation lines joined
    WORKMAX = 262144,  // a translated line: escapes may grow it fourfold
    CHUNKMAX = 65536,  // bytes read from an input at once
    SODEPTH = 5,       // nested .so files
    PATHMAX = 4096,    // a file name
    FORMLINE = 254,    // the longest line the formatter reads whole, with its newline
    NAMEMAX = 512,     // long or renamed names of a document
    LONGNAMEMAX = 64,  // bytes of a long name
    STRMAX = 256,      // strings whose values are kept for conditions and titles
    STRVALMAX = 256,   // bytes of a kept string value
    REGMAX = 256,      // number registers whose values are kept for conditions
    MACMAX = 256,      // macros defined by the document
    BODYMAX = 131072,  // bytes of stored macro bodies, for .am
    BLOCKMAX = 64,     // open \{ blocks
    IEMAX = 64,        // .ie conditions waiting for their .el
    CONDMAX = 64,      // a condition kept for the formatter to decide
    PREFIXMAX = 1024,  // the conditions in front of a line of a block inside a macro
    HMAX = 80,         // columns of one horizontal motion
    HYNODES = 32768,   // nodes of the hyphenation pattern trie
    HYLEVELS = 262144, // bytes of the patterns' levels
    HYPATMAX = 48,     // letters of one pattern or exception, dots included
    HYEXCMAX = 1024,   // exception words
    HYRUNMAX = 64,     // letters of a run that is hyphenated; a longer run is left whole
    HYCACHE = 65536,   // runs whose break points are remembered
};

// Where a line is translated: in running text, or into the body of a macro definition,
// where escapes are written with doubled backslashes and conditions on the arguments stay.
enum Context { TOPLEVEL, INMACRO };

// How a condition came out.
enum Condvalue { CFALSE, CTRUE, CRUNTIME };

// One input being read: a file (plain or gzip-compressed) or standard input.
struct Source {
    void *gz; // the zlib stream
    char name[PATHMAX];
    int lineno;
    unsigned char chunk[CHUNKMAX];
    int pos, len;
    int zero; // the chunk holds a zero byte
    int eof;
};

// A name of the document given a two-character name of its own.
struct Rename {
    char src[LONGNAMEMAX];
    uint8_t srclen;
    char dst[2];
};

struct Strvalue {
    char name[2];
    int16_t len;
    char val[STRVALMAX];
};

struct Regvalue {
    char name[2];
    long val;
};

// A macro of the document: its name as written out, what it does to fill mode (0 nothing,
// 1 no-fill, 2 fill) and its translated body, kept for .am.
struct Pagemacro {
    char name[2];
    int8_t fill;
    int32_t body, bodylen; // in the body store; bodylen -1 when it did not fit
};

// An open \{ block that is written: its lines carry the conditions in front of them up to
// prefixlen.
struct Block {
    int16_t prefixlen;
};

// A condition once read: its value, and for one the formatter decides, its text in the
// formatter's form.
struct Cond {
    int value; // a Condvalue
    char text[CONDMAX];
    int textlen;
};

// A table between .TS and .TE, held whole until its end (table.cpp): its options, its
// formats and its rows, the cells translated.
enum {
    TCOLMAX = 24,     // columns of a table
    TFORMMAX = 32,    // format rows
    TROWMAX = 1024,   // rows held at once
    TTEXTMAX = 65536, // bytes of the cells held at once
};

struct Tcolumn {
    char key;     // l r c n s ^ _ =
    char font;    // B, I or R
    int8_t x;     // the column takes the room left over
    int8_t gap;   // blanks after the column, -1 for the usual
    int16_t minw; // columns at least
};

struct Trow {
    int8_t rule;   // 0 data, 1 a single rule, 2 a double one
    int8_t format; // its format row
    int8_t ncells;
    int32_t cell[TCOLMAX];
    int16_t len[TCOLMAX];
    uint32_t block; // a bit per cell: a text block
};

struct Table {
    int state; // 0 none, 1 options or formats next, 2 formats, 3 data, 4 a text block
    char tab;
    int box; // 0 none, 1 a box around, 2 a box around every cell
    int centre, expand;
    int flushed; // rows of it are written
    int vlines;  // the formats draw a line between every two columns and at both edges
    int ragged;  // the page does not adjust its lines (.ad l): nor are text blocks
    Tcolumn forms[TFORMMAX][TCOLMAX];
    int8_t nforms[TFORMMAX];
    int nformrows, ncols, formrow;
    Trow rows[TROWMAX];
    int nrows, used;
    char text[TTEXTMAX];
};

// A run of at most 24 letters whose break points were worked out: its letters in lowercase,
// zeros after them, and the setting (fewest letters before and after) they are for.
struct Hyphcache {
    uint64_t run[3];
    uint32_t points;
    uint8_t len, left, right;
};

// The hyphenation patterns of a run, read at start-up: a trie over the dot and the letters
// a to z (symbols 0 to 26), a node's levels in the level store; the exception words with the
// break points of each; and the break points of the runs met last, by a hash of the run.
struct Hyphenation {
    int on;       // patterns were read
    int nnodes;   // nodes in use; node 0 is the root
    int maxdepth; // the longest pattern
    uint16_t next[HYNODES][27];
    int32_t levels[HYNODES]; // offset + 1 in store of the levels before each symbol, 0 for none
    uint8_t store[HYLEVELS];
    int stored;
    // Exceptions: the word in store (length, letters) and its break points, a bit per letter.
    int32_t excword[HYEXCMAX];
    uint64_t excpoints[HYEXCMAX];
    int16_t exchead[HYEXCMAX]; // hash chains, index + 1
    int16_t excnext[HYEXCMAX];
    int nexc;
    Hyphcache cache[HYCACHE];
};

// A list of a page in the semantic manual macros: its kind (the letter of its option: t
// tag, h hang, o ohang, i inset, b bullet, d dash, e enum, m item, c column), the width of
// its tags in columns, and what it changed around it.
struct Semlist {
    char kind;
    int8_t compact, nested, offset;
    int16_t width, count;
};

enum {
    SEMLISTMAX = 16, // nested lists of a page in the semantic manual macros
    SEMTOKMAX = 128, // words of one of its control lines
    SEMREFMAX = 2048 // bytes of one reference
};

// A page that begins with .Dd, in the semantic manual macros, is translated into the
// package's macros line by line (semantic.cpp); the lines it makes go through Prepline.
struct Semantic {
    int8_t decided; // the first control line of the document has been seen
    int8_t on;      // it was .Dd
    int8_t titled;  // .TH has been written
    int8_t literal; // inside a no-fill display
    int8_t offset;  // the display is indented
    int8_t inref;   // inside .Rs
    int8_t nospace; // the next word joins the one before
    int8_t fo;      // arguments of .Fo so far, plus one; 0 outside
    int8_t spaced;  // a paragraph has just begun: a display needs no space of its own
    int8_t sp;      // a paragraph inside a list: a blank line before what follows
    int8_t smoff;   // .Sm off: words and lines join without blanks
    int8_t keep;    // inside an enclosure of the synopsis: its blanks do not break
    int16_t tag;    // the width of the tag being made, which goes on a line of its own when wider
    int8_t xo;      // the words of an item go on over the lines up to .Xc
    char name[64];  // the name .Nm stands for
    char title[64], section[16], date[80];
    char heading[32];    // the section being read (NAME, SYNOPSIS, ...)
    int synopsis;        // names of the synopsis so far
    int afterft;         // the line before in the synopsis: 1 a header, 2 the type of a function
    int hyleft, hyright; // the hyphenation of the page, kept while the synopsis has none
    int authors;         // authors of the section so far
    Semlist lists[SEMLISTMAX];
    int nlists;
    char ref[SEMREFMAX];
    int reflen;
    char in[LINEMAX + 1];  // the line being translated
    char out[WORKMAX + 1]; // the line being made
    int outlen;
    int wordat; // where the word the formatter will see begins in the line made
};

// One run of the preprocessor. A test builds a fresh one with Prepinit and its own streams.
struct Prep {
    const char *progname;
    int warn;   // -W: report what cannot be translated
    int status; // 0, or 1 after an error
    FILE *in, *out, *err;
    Source src[SODEPTH + 1]; // the document and the .so files open above it
    int depth;               // index of the source being read
    char line[LINEMAX + 1];  // the logical line being translated
    char work[WORKMAX + 1];  // the translation of a line
    char spare[WORKMAX + 1];
    // Two-character names, a bit each: seen in the document, defined by it, used by the package,
    // macros of the package, and given out for long names.
    uint8_t seen[8192], defined[8192], package[8192], pkgmacro[8192], given[8192];
    uint8_t requests[8192]; // the formatter's requests
    Rename renames[NAMEMAX];
    int nrenames, poolnext;
    int16_t renamehead[1024], renamenext[NAMEMAX]; // hash chains of renames, index + 1
    Strvalue strs[STRMAX];
    int nstrs;
    Regvalue regs[REGMAX];
    int nregs;
    Pagemacro macros[MACMAX];
    int nmacros;
    int16_t macroat[65536]; // index + 1 in macros of every two-character name, 0 for none
    char bodies[BODYMAX];
    int bodyused;
    // The state of the document.
    int fill;   // 1 in fill mode
    char font;  // the font of running text as far as requests and escapes show it
    int centre; // text lines still to be centred
    int skip;   // depth of \{ blocks being skipped
    int ig;     // 1 inside .ig
    char igend[LONGNAMEMAX];
    int indef;     // 1 inside a macro definition
    int defdrop;   // the definition is dropped (a generator's macro the package has)
    int defmacro;  // index in macros of the macro being defined, or -1
    int defblocks; // blocks open when the definition began
    char defend[LONGNAMEMAX];
    Block blocks[BLOCKMAX];
    int nblocks;
    char prefix[PREFIXMAX + 1];
    int prefixlen;
    Cond ie[IEMAX];
    int nie;
    Table table;
    char fontmode; // how the formatter marks bold and italic (its -f): n, b or e
    // Hyphenation: the patterns, and the page's setting (.nh, .hy): 0 off, else the fewest
    // letters before and after a break.
    Hyphenation hy;
    int hyleft, hyright;
    Semantic sem;
    // A heading macro called without a heading (H for .SH, S for .SS), which takes the next
    // text line; 0 for none.
    char headnext;
    int nosentence; // .ss set no space between sentences beyond a word's
};

// Sets up a run: fill mode, nothing defined but the package's names.
void Prepinit(Prep *p, const char *command, FILE *in, FILE *out, FILE *err);

// Adds the names a macro package defines (its .de, .ds and .nr lines) to the names no long
// name is given. Returns 0 when the file cannot be read.
int Readpackage(Prep *p, const char *path);

// Translates one open source to its end. Returns 0, or 1 after an error.
int Prepsource(Prep *p);

// Translates one logical line (no newline) read from the current source.
void Prepline(Prep *p, const char *s, int len);

// The line after a heading macro called without a heading: a text line is the heading, as
// one quoted argument; anything else is read as it stands after the bare call, and a line of
// only the control character (what is left of a comment) waits with it. Returns the length of
// the call written in the line buffer, or 0 when the line reads as it stands. An empty line
// at the end of an input writes the bare call.
int Headline(Prep *p, const char *line, int len);

// The whole run: options, every input in order, the final flush. Returns the exit status.
int Preprun(Prep *p, int argc, char *const argv[]);

// --- shared between the files of the preprocessor ---

// Names (names.cpp).
int Bit(const uint8_t *set, const char *name);
void Setbit(uint8_t *set, const char *name);
// The two-character name that stands for a name of the document; define: it is being defined.
void Mapname(Prep *p, const char *src, int len, int define, char dst[2]);
// The name that stands for src, or -1 when it has none of its own yet (no copy made).
int Findrename(Prep *p, const char *src, int len);
// Makes src stand for dst from now on (.als, .rn).
void Aliasname(Prep *p, const char *src, int len, const char dst[2]);
const char *Findstr(Prep *p, const char name[2], int *len);
void Setstr(Prep *p, const char name[2], const char *val, int len);
int Findreg(Prep *p, const char name[2], long *val);
void Setreg(Prep *p, const char name[2], long val);
int Findmacro(Prep *p, const char name[2]);
int Addmacro(Prep *p, const char name[2]);
// A name of one or two bytes in the formatter's tables, as a key of the bit sets.
void Shortname(const char *s, int len, char key[2]);

// Escapes (escape.cpp).
// Appends the translation of s to out at *n (at most max bytes). Returns 0 when it did not fit.
int Translate(Prep *p, const char *s, int len, int ctx, char *out, int *n, int max);
// The length of the text at s that holds no backslash and no byte above 127, which are
// written as they stand.
int Plainlen(const char *s, int len);
// The length of the backslash run ending at s[i-1] (0 when s[i-1] is no backslash).
int Runbefore(const char *s, int i);
// Whether a run of r backslashes starts an escape in this context.
int Isescape(int r, int ctx);
// The letter of the device font (B, I, R, or P for the previous) that stands for a font name.
int Fontletter(const char *s, int len);
// Resolves the escapes of a title argument into plain characters.
int Plaintext(Prep *p, const char *s, int len, char *out, int max);
// The width in columns of the text of a \w escape.
int Textwidth(Prep *p, const char *s, int len);

// Conditions (cond.cpp): reads the condition at s; *used is how much of s it took.
void Readcond(Prep *p, const char *s, int len, int ctx, Cond *c, int *used);
// A numeric expression in basic units, unit being that of a number without one; 0 when it
// cannot be worked out before the document is formatted.
int Evalnumber(Prep *p, const char *s, int len, double unit, long *val);

// Reading (input.cpp): reads the page a .so line names, found in the manual tree of the page
// being read, then in its directory, then in MANPATH's trees and the standard ones. Returns 0
// when there is none.
int Readsibling(Prep *p, const char *name, int len);

// Words (words.cpp).
// The length of the formatter's escape at s[i], a backslash.
int Escapelen(const char *s, int len, int i);
// The translated text s with every word that would pass the formatter's word buffer split:
// its word blanks made blanks, then blanks put where it reads best. The result goes to out;
// its length, or 0 when s stays as it is. font is the font s starts in.
int Fitwords(Prep *p, const char *s, int n, char font, char *out, int max);
// Whether a text has a word long enough that it may not fit (a cheap test).
int Longword(const char *s, int n);
// Where to cut a text to at most room bytes between two characters or escapes.
int Escapecut(const char *s, int len, int room);

// Tables (table.cpp): .TS starts one; while one is open, every line goes to Tableline.
void Tablestart(Prep *p);
void Tableline(Prep *p, const char *s, int len);
// Writes a table that the document's end leaves open.
void Tableend(Prep *p);

// Hyphenation (hyphen.cpp).
// Reads the patterns of a file: one a line after the line that names the encoding, digits
// for the levels between the letters; a line of letters and hyphens is an exception word.
// Returns 0, with a message, when the file holds no patterns or a line that is none; 0
// without one when it cannot be opened.
int Readpatterns(Prep *p, const char *path);
// The break points of a run of lowercase letters: bit k set when a break may come before
// letter k, with at least left letters before and right after.
uint64_t Breakpoints(Prep *p, const char *run, int len, int left, int right);
// Writes text (a translated line) to out with a soft hyphen at each break point of its
// words, as far as the page's setting allows. Returns the new length, or 0 when nothing
// was inserted or it did not fit in max.
int Hyphenate(Prep *p, const char *s, int len, char *out, int max);

// The semantic manual macros (semantic.cpp): translates a line of a page that began with .Dd
// and returns 1, or returns 0 for a line of any other page.
int Semanticline(Prep *p, const char *s, int len);
// Writes what a page in them left waiting at its end.
void Semanticend(Prep *p);

// Messages (input.cpp).
void Warn(Prep *p, const char *what, const char *s, int len);
void Error(Prep *p, const char *what);
