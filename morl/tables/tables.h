// The symbol tables: macros and their text, strings, characters, hyphens, registers, Scale.
#pragma once
#include <cstdint>

#include "morl/limits.h"

struct Morl;

// A name is two bytes; a blank or tab as second character is stored as 0.
struct Macro {
    unsigned char name[2];
    int16_t first; // index of the first line in the text store, -1 while it has none
    int16_t count; // lines of its text
};

// A place of the open-addressed hash of macro names: the name's two bytes as one number (0
// for a free place: every name has a first byte) and the macro's index.
struct Macroslot {
    uint16_t key;
    int16_t index;
};
// The first place of a name in the hash: the high byte of its product with a constant near
// 2^16 divided by the golden ratio, which spreads names that differ in either byte.
inline unsigned Macroplace(unsigned key)
{
    return (key * 40503u >> 8) % MACROHASH;
}

struct Stringent {
    unsigned char name[2];
    char *value; // owned, present once defined
};

struct Charent {
    unsigned char name[2];
    int16_t width;
    char *text; // owned
};

struct Hyphent {
    char font;
    int16_t width;
    char *text; // owned
};

struct Numreg {
    unsigned char name[2];
    int16_t value;
};

struct Parmreg {
    char name[2];
    const char *word; // command word for the output pass
    int16_t cur, prev;
};

// Where the names of each first byte lie in a sorted table, so that a name is found without a
// search of the whole table: the entries whose names begin with byte b are those from
// start[b] up to start[b + 1], in the order of their second bytes. An index of zeros is that
// of an empty table.
struct Nameindex {
    uint16_t start[257];
};

// The two bytes of a stored name as one number, the first byte high, so that the numbers of
// names sort as the names do.
inline unsigned Namecode(const unsigned char name[2])
{
    return (unsigned)name[0] << 8 | name[1];
}

// The number of the name that the text begins with, read as Makekey reads it: a blank or tab
// as second character is 0, and an empty text is the empty name.
inline unsigned Keycode(const char *text)
{
    if (!text || !text[0]) return 0;
    unsigned char second = (unsigned char)text[1];
    if (second == ' ' || second == '\t') second = 0;
    return (unsigned)(unsigned char)text[0] << 8 | second;
}

// The position in entries of the name of that number, or -1; *at is set to where it is, or
// would be inserted. The names of one first byte are few, so they are tried in turn.
template <class Entry>
int16_t Indexfind(const Nameindex &index, const Entry *entries, unsigned code, int16_t *at)
{
    unsigned first = code >> 8, second = code & 0xff;
    int i = index.start[first], end = index.start[first + 1];
    while (i < end && entries[i].name[1] < second)
        i++;
    *at = (int16_t)i;
    return i < end && entries[i].name[1] == second ? (int16_t)i : -1;
}

struct Scaleent {
    char indicator; // 0 ends the table
    double factor;  // basic units in one unit of the indicator
};

// What a stored line of macro text needs when it plays, found once as it is stored.
struct Textplay {
    unsigned char removes; // it holds "rm", so it may remove macro text, its own among it
    unsigned char form;    // its conditional form, as macro invocation tells it (Lineform)
    unsigned char refat;   // 1 + where its first argument reference (\$ and a digit) begins;
                           // 0 when it has none
};

struct Tables {
    Macro macros[MAXMACROS];
    int16_t nmacros;
    Macroslot macrohash[MACROHASH];  // where each macro is, by its name
    char *text[MAXTEXTLINES];        // the macro text store; slots are never reused
    Textplay textplay[MAXTEXTLINES]; // what each stored line needs to play
    int16_t ntext;
    char *fieldcopy; // the last field copied by Field with keep set
    Stringent strings[MAXSTRINGS];
    int16_t nstrings;
    Nameindex stringindex;
    int16_t laststr; // index found or made by the last Seekstr, else -1
    Charent chars[MAXCHARS];
    int16_t nchars;
    Nameindex charindex;
    Hyphent hyphs[MAXHYPHENS];
    int16_t nhyphs;
    Numreg nums[MAXREGISTERS];
    int16_t nnums;
    Nameindex numindex;
    Parmreg parms[NPARMS];
    Scaleent scale[NSCALE + 1]; // and the entry that ends the table
    int8_t scaleat[256];        // the index in scale of each indicator, by its byte; -1 for none
};

// All tables empty, parameter registers 0, Scale at its built-in factors.
void Tablesinit(Tables *t);

// Text helpers.
char *Newstr(Morl *m, const char *text);
void Freestr(char **slot);
// The n-th blank- or tab-separated field (from 1). keep 0: points into line, unterminated;
// keep set: a terminated copy held in t->fieldcopy (a caller takes it over by nulling it).
const char *Field(Morl *m, int n, const char *line, int keep);

// Macros.
int16_t Seekmacro(Morl *m, const char *name, int define);
// The index of the macro whose name is the two bytes key0 and key1 (key1 is 0 for a name of
// one byte), or -1: what Seekmacro finds, without building a key and without a search of the
// table, for every line that begins with a dot is looked up.
inline int16_t Findmacro(const Tables *t, unsigned char key0, unsigned char key1)
{
    unsigned key = key0 << 8 | key1;
    for (unsigned at = Macroplace(key);; at = (at + 1) % MACROHASH) {
        const Macroslot *slot = &t->macrohash[at];
        if (slot->key == 0) return -1; // never full: there are more places than macros
        if (slot->key == key) return slot->index;
    }
}
void Delmacro(Morl *m, int16_t index);

// Strings, characters, hyphens (of the current font of pass2).
const char *Seekstr(Morl *m, const char *name, const char *value, int define);
void Delstr(Morl *m, int16_t index);
int16_t Seekchar(Morl *m, const char *name, int16_t width, const char *text, int define);
int16_t Seekhyph(Morl *m, const char *text, int16_t width, int define);
// Reads a request's name into name[3]; returns 0, 1 or 2.
int Scanname(const char *text, char name[3]);

// Number registers, parameter registers, scale indicators.
int16_t Seeknum(Morl *m, const char *name, int16_t value, int set);
// The index of the register of the name, or -1: what Seeknum finds without set, in line for
// the readers of expressions and escapes, which look registers up far more often than anything
// sets them.
inline int16_t Findnum(const Tables *t, const char *name)
{
    int16_t at;
    return Indexfind(t->numindex, t->nums, Keycode(name), &at);
}
void Delnum(Morl *m, int16_t index);
int16_t Seekparm(Morl *m, const char *name);
int16_t Seekscale(Morl *m, char indicator, double factor, int set);
// Reads the name after the escape letter at pos into name[3]; returns its last character,
// which is never the end of the text: a name cut off by the end ends at the last character
// there is, so that the caller, going on after the returned position, stops at the end
// instead of passing it. Here, so that the scanners of text and expressions take it in line.
inline const char *Scanregname(const char *pos, char name[3])
{
    name[0] = name[1] = name[2] = 0;
    if (pos[1] != '(') {
        if (!pos[1]) return pos;
        name[0] = pos[1];
        return pos + 1;
    }
    const char *p = pos + 2;
    if (!*p) return pos + 1;
    name[0] = p[0];
    name[1] = p[1];
    return p[1] ? p + 1 : p;
}
