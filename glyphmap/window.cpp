// The window decoder: 64 bytes of the font-escape stream decoded at once, with byte masks.
#include "glyphmap/glyphmap.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__) && defined(__GNUC__)
#define MORL_WINDOW 1
#include <immintrin.h>
#endif

#ifndef MORL_WINDOW

bool Windowdecoder()
{
    return false;
}

size_t Decodewindow(Glyphmap *, const char *)
{
    return 0;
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

// The bytes of a window: one bit a byte, bit i for p[i].
struct Windowmasks {
    uint64_t esc, bold, italic, roman;
};

WINDOWCODE static uint64_t Bitsof(__m256i v0, __m256i v1, char c)
{
    __m256i k = _mm256_set1_epi8(c);
    uint64_t m0 = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, k));
    uint64_t m1 = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, k));
    return m0 | m1 << 32;
}

WINDOWCODE static Windowmasks Maskwindow(const char *p)
{
    __m256i v0 = _mm256_loadu_si256((const __m256i *)p);
    __m256i v1 = _mm256_loadu_si256((const __m256i *)(p + 32));
    return {Bitsof(v0, v1, ESC), Bitsof(v0, v1, 'B'), Bitsof(v0, v1, 'I'), Bitsof(v0, v1, 'R')};
}

// Copies a piece of at most 64 bytes in two fixed copies; the bytes past its end are stored
// over by what comes next.
WINDOWCODE static void Copy64(char *out, const char *from)
{
    _mm256_storeu_si256((__m256i *)out, _mm256_loadu_si256((const __m256i *)from));
    _mm256_storeu_si256((__m256i *)(out + 32), _mm256_loadu_si256((const __m256i *)(from + 32)));
}

// Gathers the bytes of p[0..63] whose bits are set in keep to the front of out, eight bytes
// at a time; returns the end of what it gathered. Writes up to 8 bytes past that end.
WINDOWCODE static char *Gatherbytes(char *out, const char *p, uint64_t keep)
{
    for (int i = 0; i < 64; i += 8) {
        unsigned bits = keep >> i & 0xff;
        __m128i v = _mm_loadl_epi64((const __m128i *)(p + i));
        __m128i s = _mm_loadl_epi64((const __m128i *)&Gather.shuffle[bits]);
        _mm_storel_epi64((__m128i *)out, _mm_shuffle_epi8(v, s));
        out += __builtin_popcount(bits);
    }
    return out;
}

// The mask of the bytes of p[1..64]: a letter after each byte of the window.
static uint64_t Nextbyte(uint64_t mask, const char *p, char c)
{
    return mask >> 1 | (uint64_t)(p[64] == c) << 63;
}

WINDOWCODE size_t Decodewindow(Glyphmap *g, const char *p)
{
    Windowmasks m = Maskwindow(p);
    Outblock *o = &g->output;
    char *out = o->data + o->len;
    char devfont = g->devfont;

    // The common case of long text: plain bytes in roman, taken as they are.
    if (m.esc == 0 && devfont == 'R') {
        Copy64(out, p);
        o->len += 64;
        return 64;
    }

    // Each ESC starts a mark of the letter after it, the window starting at a unit. That holds
    // while no ESC is a letter or a marked byte, and only then: an ESC two bytes after
    // another, or a letter that is no font letter (ESC among them), is left to the unit decoder.
    uint64_t esc2 = m.esc >> 2 | (uint64_t)(p[64] == ESC) << 62 | (uint64_t)(p[65] == ESC) << 63;
    uint64_t bold = m.esc & Nextbyte(m.bold, p, 'B');
    uint64_t italic = m.esc & Nextbyte(m.italic, p, 'I');
    uint64_t romanmark = m.esc & Nextbyte(m.roman, p, 'R');
    if ((m.esc & esc2) != 0 || (bold | italic | romanmark) != m.esc) return 0;

    // The units: a mark at each ESC, covering it and the two bytes after it; a plain byte
    // everywhere else. A mark at byte 62 or 63 ends past the window: its marked byte is taken
    // too, so that the next window starts at a unit.
    uint64_t plain = ~(m.esc | m.esc << 1 | m.esc << 2);
    uint64_t roman = romanmark | plain;
    uint64_t keep = plain | m.esc << 2;
    size_t spill = m.esc >> 63 ? 2 : m.esc >> 62 & 1;

    // The font changes where a unit's font is not that of the unit before it: the plain byte
    // right before it or the mark three bytes back; the first unit follows the device font.
    uint64_t bolduntil = bold << 3 | (devfont == 'B');
    uint64_t italicuntil = italic << 3 | (devfont == 'I');
    uint64_t romanuntil = plain << 1 | romanmark << 3 | (devfont == 'R');
    uint64_t change = (bold & ~bolduntil) | (italic & ~italicuntil) | (roman & ~romanuntil);

    // The kept bytes gathered, then written in pieces with the device string at each change;
    // the pieces are copied 64 bytes at a time, the last one 80, from anywhere in the 66.
    char kept[66 + 80];
    char *keptend = Gatherbytes(kept, p, keep);
    if (spill != 0) *keptend++ = p[63 + spill];
    size_t from = 0;
    while (change != 0) {
        int at = __builtin_ctzll(change);
        change &= change - 1;
        size_t to = __builtin_popcountll(_bzhi_u64(keep, at));
        Copy64(out, kept + from);
        out += to - from;
        from = to;
        // The rows of Fontprops: bold, italic, roman.
        int row = (int)(italic >> at & 1) + 2 * (int)(roman >> at & 1);
        memcpy(out, g->fontshort[row], BLOCKSLACK);
        out += g->fontstringlen[row];
    }
    Copy64(out, kept + from);
    memcpy(out + 64, kept + from + 64, 16);
    out += keptend - kept - from;
    o->len = out - o->data;

    // The device is left in the font of the last unit.
    int last = 63 - __builtin_clzll(m.esc | plain);
    g->devfont = bold >> last & 1 ? 'B' : italic >> last & 1 ? 'I' : 'R';
    return 64 + spill;
}

#endif
