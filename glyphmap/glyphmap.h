// The font filter: the device records, the run record and the operations of the filter.
#pragma once
#include <cstdint>
#include <cstdio>

#include "shared/blockio.h"

enum {
    CFLINEMAX = 511,     // characters of a configuration line read at once, before its newline
    MAXDEVICES = 100000, // device lines of the configuration file
    MAXFONTS = 100000,   // font lines of one device
};

// The font properties of a device, one row each: the letter of its property line ("b=..."),
// and the font of the escapes (ESC B and a byte) whose device string the line gives. A
// device keeps its strings in the order of the rows.
struct Fontprop {
    char property;
    char font;
};
inline constexpr Fontprop Fontprops[] = {
    {'b', 'B'}, // bold
    {'i', 'I'}, // italic
    {'r', 'R'}, // roman
};
enum { NFONTPROPS = sizeof Fontprops / sizeof Fontprops[0] };

// The row of Fontprops for a font letter of the escapes, or -1.
int Fontrow(int font);

// A named font of a device and the string that selects it.
struct Fontdef {
    char *name;   // may be empty
    char *string; // decoded; null when its value failed to decode
    Fontdef *next;
};

// One device line of the configuration file with its property lines.
struct Devdef {
    char *name;                // the whole device line, blanks included
    Fontdef *fonts;            // in file order; the first is the default font
    Fontdef *lastfont;         // the end of fonts, where the next font line appends
    char *strings[NFONTPROPS]; // decoded, by the rows of Fontprops; null until set
    Devdef *next;              // the device read before this one
};

// One run of the filter. A test builds a fresh one with Glyphmapinit and its own streams.
struct Glyphmap {
    const char *progname; // first item of every message
    // The configuration, read once; the records live until the program ends.
    Devdef *devices;        // newest first
    const char *defaultdev; // name of the last device line; null when there is none
    const char *configpath; // the path opened or tried; null when it could not be built
    // The command line.
    const char *optconfig, *optdevice, *optfont; // null until the option is seen
    int help;
    int errors;
    Devdef *device; // the chosen device and font, or null
    Fontdef *font;
    // The font-escape stream.
    char devfont;                           // 'B', 'I' or 'R': the font the device is in
    const char *fontstring[NFONTPROPS];     // the chosen device's strings, by the rows of Fontprops
    size_t fontstringlen[NFONTPROPS];       // and their lengths (0 for none)
    char fontshort[NFONTPROPS][BLOCKSLACK]; // the strings that fit, for Outshort
    bool window;                            // the window decoder may be used (a test turns it off)
    FILE *in, *out, *err;                   // in: read when no file is named
    Inblock input;                          // the block of the input being decoded
    Outblock output;                        // what is written to out, gathered
};

// The last component of a command name: after the last backslash, else after the last slash.
const char *Progname(const char *command);

// The one reporter of glyphmap: the program name, a colon and a blank, the message made by a
// printf format, a newline, on standard error.
[[gnu::format(printf, 2, 3)]] void Glyphmapreport(Glyphmap *g, const char *format, ...);

// Sets up a run with an empty configuration and the device in roman.
void Glyphmapinit(Glyphmap *g, const char *command, FILE *in, FILE *out, FILE *err);

// Reads the configuration file (path, or glyphmap.cf in the library directory when null) into
// the device list. Returns 1 when no error was reported, else 0.
int Loadconfig(Glyphmap *g, const char *path);

// Appends a font to dev from the text after the first '=' of a font line. Returns 1 or 0.
int Addfont(Glyphmap *g, Devdef *dev, const char *text);

// Decodes the backslash notation of a value into a new string, or reports and returns null.
char *Decodestr(Glyphmap *g, const char *text);

Devdef *Finddevice(Glyphmap *g, const char *name);
Fontdef *Findfont(Devdef *dev, const char *name);

// Makes letter the device font, writing its device string when it changes.
void Selectfont(Glyphmap *g, int letter);

// Decodes one open input to its end, writing the device strings at each change of font.
// Returns 0, or 1 as soon as standard output has failed (the caller reports it).
int Filterstream(Glyphmap *g, FILE *in);

enum {
    WINDOW = 64, // bytes of the stream the window decoder takes at once
    // Bytes it reads: the window and the marked bytes of the 22 marks of a piece from byte 15
    // of it, or the 16 marks of one from byte 63.
    WINDOWREAD = 111,
    // Room it needs in the output block: its 66 bytes, a device string of BLOCKSLACK bytes at
    // each of at most 34 changes of font, and the 32 bytes its copies may store past the end.
    WINDOWROOM = 1024,
};

// Whether the processor runs the window decoder.
bool Windowdecoder();

// Decodes window after window from p, which starts at a unit, while WINDOWREAD bytes are
// left before end and the output block has WINDOWROOM bytes of room: the same output and
// device font as the unit decoder, without any flush. Needs device strings of at most
// BLOCKSLACK bytes. Returns where it stopped: with bytes and room left, at a window the unit
// decoder must take (a letter that is no font letter, a marked ESC).
const char *Decodewindows(Glyphmap *g, const char *p, const char *end);

// Writes the help text and the device list to standard error.
void Writehelp(Glyphmap *g);

// The whole run: options, checks, configuration, choice of device and font, every input, the
// final flush. Returns the exit status.
int Glyphmaprun(Glyphmap *g, int argc, char *const argv[]);

// Gives back the configuration a run has read, for a caller that makes many runs; the
// program itself ends without it.
void Glyphmaprelease(Glyphmap *g);
