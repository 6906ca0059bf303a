// The window decoder: 64 bytes of the font-escape stream decoded at once, with byte masks.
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
// BMI2 and POPCNT, which x86-64 does not promise: they are asked of the processor at run time,
// and only the code of this file is built for them.
bool Windowdecoder()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#define WINDOWCODE [[gnu::target("avx2,bmi,bmi2,popcnt")]]

enum { ESC = 0x1b };

// For each set of bits of a byte mask, the places of the set bits in ascending order: the
// shuffle that gathers the bytes an eight-byte group keeps to its front.
struct Gathertable {
    uint64_t shuffle[256];
    constexpr Gathertable() : shuffle()
    {
        for (int mask = 0; mask < 256; mask++) {
            uint64_t s = 0;
            int n = 0;
            for (int bit = 0; bit < 8; bit++)
                if (mask >> bit & 1) s |= (uint64_t)bit << (8 * n++);
            shuffle[mask] = s;
        }
    }
};
static constexpr Gathertable Gather;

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

// Gathers the bytes of p[0..63] whose bits are set in keep to the front of out, sixteen bytes
// at a time in two groups of eight; returns the end of what it gathered. Writes up to 8 bytes
// past that end.
WINDOWCODE static char *Gatherbytes(char *out, const char *p, uint64_t keep)
{
    for (int i = 0; i < 64; i += 16) {
        unsigned low = keep >> i & 0xff, high = keep >> (i + 8) & 0xff;
        // The second group's places are those of the first, eight on.
        __m128i s = _mm_set_epi64x((long long)(Gather.shuffle[high] + 0x0808080808080808),
                                   (long long)Gather.shuffle[low]);
        __m128i v = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(p + i)), s);
        _mm_storel_epi64((__m128i *)out, v);
        out += __builtin_popcount(low);
        _mm_storel_epi64((__m128i *)out, _mm_unpackhi_epi64(v, v));
        out += __builtin_popcount(high);
    }
    return out;
}

// The row of Fontprops of the unit at bit at: bold, italic or roman.
static_assert(Fontprops[0].font == 'B' && Fontprops[1].font == 'I' && Fontprops[2].font == 'R');
static size_t Rowat(uint64_t italic, uint64_t roman, unsigned at)
{
    return (italic >> at & 1) | (roman >> at & 1) << 1;
}

// Decodes the window at p, writing at *out with the device in *devfont; returns the bytes
// taken, or 0 when the window is the unit decoder's.
WINDOWCODE static inline size_t Decodeone(const Glyphmap *g, const char *p, char **out,
                                          char *devfont)
{
    Windowmasks m = Maskwindow(p);

    // The common case of long text: plain bytes in roman, taken as they are.
    if (m.esc == 0 && *devfont == 'R') {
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
    uint64_t roman = romanmark | plain;
    uint64_t keep = plain | m.esc << 2;
    size_t spill = (m.esc >> 62 & 1) + 2 * (m.esc >> 63);

    // The font changes where a unit's font is not that of the unit before it: the plain byte
    // right before it or the mark three bytes back; the first unit follows the device font.
    uint64_t bolduntil = bold << 3 | (*devfont == 'B');
    uint64_t italicuntil = italic << 3 | (*devfont == 'I');
    uint64_t romanuntil = plain << 1 | romanmark << 3 | (*devfont == 'R');
    uint64_t change = (bold & ~bolduntil) | (italic & ~italicuntil) | (roman & ~romanuntil);

    // The kept bytes gathered, then written in pieces with the device string at each change.
    // A piece is copied 32 bytes at a time, the last one 80, from anywhere in the 66.
    char kept[66 + 80];
    char *keptend = Gatherbytes(kept, p, keep);
    *keptend = p[63 + spill];
    keptend += spill != 0;
    const char *piece = kept;
    char *o = *out;
    while (change != 0) {
        unsigned at = (unsigned)_tzcnt_u64(change);
        change = _blsr_u64(change);
        const char *cut = kept + _mm_popcnt_u64(_bzhi_u64(keep, at));
        Copy32(o, piece);
        if (cut - piece > 32) Copy32(o + 32, piece + 32);
        o += cut - piece;
        piece = cut;
        size_t row = Rowat(italic, roman, at);
        memcpy(o, g->fontshort[row], BLOCKSLACK);
        o += g->fontstringlen[row];
    }
    Copy64(o, piece);
    memcpy(o + 64, piece + 64, 16);
    *out = o + (keptend - piece);

    // The device is left in the font of the last unit.
    unsigned last = 63 - (unsigned)__builtin_clzll(m.esc | plain);
    *devfont = Fontprops[Rowat(italic, roman, last)].font;
    return 64 + spill;
}

WINDOWCODE const char *Decodewindows(Glyphmap *g, const char *p, const char *end)
{
    Outblock *o = &g->output;
    char *out = o->data + o->len;
    const char *lastout = o->data + BLOCKSIZE - WINDOWROOM;
    char devfont = g->devfont;
    while (end - p >= WINDOWREAD && out <= lastout) {
        size_t taken = Decodeone(g, p, &out, &devfont);
        if (taken == 0) break;
        p += taken;
    }
    o->len = out - o->data;
    g->devfont = devfont;
    return p;
}

#endif
