// The window decoder: 64 bytes of the font-escape stream decoded at once, with byte masks, in
// pieces of plain bytes or marks of one font taken straight from the window.
#include "glyphmap/glyphmap.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define MORL_WINDOW 1
#include <immintrin.h>
#endif

#ifndef MORL_WINDOW

bool Windowdecoder()
{
    return false;
}

const char *Decodewindows(Glyphmap *, const char *p, const char *)
{
    return p;
}

#else

// The window needs AVX2 (wide compares and a byte shuffle) and the bit instructions of BMI1,
// which x86-64 does not promise: they are asked of the processor at run time, and only the
// code of this file is built for them.
bool Windowdecoder()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}

#define WINDOWCODE [[gnu::target("avx2,bmi")]]

enum { ESC = 0x1b };

// The shuffles that take the marked bytes (every third from byte 2) of the three 16-byte
// thirds of 16 marks to their places among its 16 marked bytes; 0x80 (a set top bit) stores a
// zero, so that the three can be joined with an or.
struct Keeptable {
    alignas(16) char shuffle[3][16];
    constexpr Keeptable() : shuffle()
    {
        for (int part = 0; part < 3; part++)
            for (int k = 0; k < 16; k++) {
                int from = 3 * k + 2;
                shuffle[part][k] = from / 16 == part ? (char)(from % 16) : (char)0x80;
            }
    }
};
static constexpr Keeptable Keep;

// The bytes of a window: one bit a byte, bit i for p[i] (esc), for the byte after it (the
// letters) and for the byte two on (esc2): the masks of a mark's three bytes, each at the
// place of its ESC.
struct Windowmasks {
    uint64_t esc, bold, italic, roman, esc2;
};

// The mask of the bytes equal to c in the 64 bytes of two vectors.
WINDOWCODE static uint64_t Bitsof(__m256i v0, __m256i v1, char c)
{
    __m256i k = _mm256_set1_epi8(c);
    uint64_t m0 = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, k));
    uint64_t m1 = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, k));
    return m0 | m1 << 32;
}

WINDOWCODE static __m256i Load32(const char *p)
{
    return _mm256_loadu_si256((const __m256i *)p);
}

WINDOWCODE static Windowmasks Maskwindow(const char *p)
{
    __m256i letter0 = Load32(p + 1), letter1 = Load32(p + 33);
    return {Bitsof(Load32(p), Load32(p + 32), ESC), Bitsof(letter0, letter1, 'B'),
            Bitsof(letter0, letter1, 'I'), Bitsof(letter0, letter1, 'R'),
            Bitsof(Load32(p + 2), Load32(p + 34), ESC)};
}

// Copies of fixed size, for pieces that may be shorter: the bytes past a piece's end are
// stored over by what comes next.
WINDOWCODE static void Copy32(char *out, const char *from)
{
    _mm256_storeu_si256((__m256i *)out, _mm256_loadu_si256((const __m256i *)from));
}

WINDOWCODE static void Copy64(char *out, const char *from)
{
    Copy32(out, from);
    Copy32(out + 32, from + 32);
}

WINDOWCODE static __m128i Load16(const char *p)
{
    return _mm_loadu_si128((const __m128i *)p);
}

// A piece of n plain bytes from p, n at most 64, copied 32 at a time; returns its end.
WINDOWCODE static char *Copyplain(char *out, const char *p, size_t n)
{
    Copy32(out, p);
    if (n > 32) Copy32(out + 32, p + 32);
    return out + n;
}

// Stores the marked bytes of the 16 marks at p, whether they are all marks or not.
WINDOWCODE static void Keep16(char *out, const char *p)
{
    __m128i a = _mm_shuffle_epi8(Load16(p), _mm_load_si128((const __m128i *)Keep.shuffle[0]));
    __m128i b = _mm_shuffle_epi8(Load16(p + 16), _mm_load_si128((const __m128i *)Keep.shuffle[1]));
    __m128i c = _mm_shuffle_epi8(Load16(p + 32), _mm_load_si128((const __m128i *)Keep.shuffle[2]));
    _mm_storeu_si128((__m128i *)out, _mm_or_si128(_mm_or_si128(a, b), c));
}

// A piece of the n bytes of the marks from p, n at most 66: their marked bytes, 16 at a time;
// returns its end.
WINDOWCODE static char *Keepmarked(char *out, const char *p, unsigned bytes)
{
    unsigned n = bytes * 43 >> 7; // bytes / 3 for multiples of 3 below 384
    Keep16(out, p);
    if (n > 16) Keep16(out + 16, p + 48);
    return out + n;
}

// Makes the device font that of row, from that of *devrow: its string is stored whole
// (BLOCKSLACK bytes, the rest stored over by what comes next) and counted only when the font
// changes, so that a piece that goes on in the font takes no branch. Returns where the output
// goes on.
static char *Changefont(const Glyphmap *g, char *o, unsigned *devrow, unsigned row)
{
    memcpy(o, g->fontshort[row], BLOCKSLACK);
    size_t len = g->fontstringlen[row] & -(size_t)(row != *devrow);
    *devrow = row;
    return o + len;
}

// What the unit at each byte of the window at p is, one byte each: the row of Fontprops of
// its font (bold 0, italic 1, roman 2), and MARKUNIT for a mark, read as at an ESC. Made with
// wide adds of the compares: a compare that holds is -1, so bold is 2 - 1 - 1, italic 2 - 1.
enum { MARKUNIT = 4 };
static_assert(Fontprops[0].font == 'B' && Fontprops[1].font == 'I' && Fontprops[2].font == 'R');
WINDOWCODE static void Unitkinds(const char *p, unsigned char kinds[64])
{
    for (int half = 0; half < 64; half += 32) {
        __m256i esc = _mm256_cmpeq_epi8(Load32(p + half), _mm256_set1_epi8(ESC));
        __m256i letter = Load32(p + half + 1);
        __m256i bold = _mm256_and_si256(esc, _mm256_cmpeq_epi8(letter, _mm256_set1_epi8('B')));
        __m256i italic = _mm256_and_si256(esc, _mm256_cmpeq_epi8(letter, _mm256_set1_epi8('I')));
        __m256i row = _mm256_add_epi8(_mm256_set1_epi8(2), _mm256_add_epi8(bold, bold));
        row = _mm256_add_epi8(row, italic);
        row = _mm256_or_si256(row, _mm256_and_si256(esc, _mm256_set1_epi8(MARKUNIT)));
        _mm256_storeu_si256((__m256i *)(kinds + half), row);
    }
}

// Decodes the window at p, writing at *out with the device in *devrow; returns the bytes
// taken, or 0 when the window is the unit decoder's. Reads up to 111 bytes from p.
WINDOWCODE static inline size_t Decodeone(const Glyphmap *g, const char *p, char **out,
                                          unsigned *devrow)
{
    Windowmasks m = Maskwindow(p);

    // The common case of long text: plain bytes in roman, taken as they are.
    if (m.esc == 0 && *devrow == 2) {
        Copy64(*out, p);
        *out += 64;
        return 64;
    }

    // Each ESC starts a mark of the letter after it, the window starting at a unit. That holds
    // while no ESC is a letter or a marked byte, and only then: an ESC two bytes after
    // another, or a letter that is no font letter (ESC among them), is left to the unit decoder.
    uint64_t bold = m.esc & m.bold, italic = m.esc & m.italic, romanmark = m.esc & m.roman;
    if ((m.esc & m.esc2) != 0 || (bold | italic | romanmark) != m.esc) return 0;

    // The units: a mark at each ESC, covering it and the two bytes after it; a plain byte
    // everywhere else. A mark at byte 62 or 63 ends past the window (the two cannot both be
    // ESC): its marked byte is taken too, so that the next window starts at a unit.
    uint64_t plain = ~(m.esc | m.esc << 1 | m.esc << 2);
    size_t spill = (m.esc >> 62 & 1) + 2 * (m.esc >> 63);

    // The window in pieces, each a run of plain bytes or of marks of one font, and each taken
    // straight from the window with the device string before it. A piece starts where the unit
    // before it (the plain byte right before it or the mark three bytes back) is of another
    // kind; the window's first unit starts one, the first the loop takes.
    uint64_t starts = (plain & ~(plain << 1)) | (bold & ~(bold << 3)) | (italic & ~(italic << 3)) |
                      (romanmark & ~(romanmark << 3));
    starts &= ~(uint64_t)1;
    alignas(32) unsigned char kinds[64];
    Unitkinds(p, kinds);
    char *o = *out;
    for (unsigned at = 0;;) {
        unsigned next = (unsigned)_tzcnt_u64(starts); // 64 when no piece starts after at
        if (next == 64) next += (unsigned)spill;
        unsigned kind = kinds[at];
        o = Changefont(g, o, devrow, kind & ~MARKUNIT);
        if (kind & MARKUNIT)
            o = Keepmarked(o, p + at, next - at);
        else
            o = Copyplain(o, p + at, next - at);
        if (starts == 0) break;
        starts = _blsr_u64(starts);
        at = next;
    }
    *out = o;
    return 64 + spill;
}

WINDOWCODE const char *Decodewindows(Glyphmap *g, const char *p, const char *end)
{
    Outblock *o = &g->output;
    char *out = o->data + o->len;
    const char *lastout = o->data + BLOCKSIZE - WINDOWROOM;
    // The device font is held as its row of Fontprops: it is always one of them.
    unsigned devrow = (unsigned)Fontrow(g->devfont);
    while (end - p >= WINDOWREAD && out <= lastout) {
        size_t taken = Decodeone(g, p, &out, &devrow);
        if (taken == 0) break;
        p += taken;
    }
    o->len = out - o->data;
    g->devfont = Fontprops[devrow].font;
    return p;
}

#endif
