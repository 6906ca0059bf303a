// The chunk path of the overstrike filter: an input block decided 16 bytes at a time, as masks
// of one bit a byte, and the bytes written gathered to the output at once.
#include "unstrike/chunks.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define UNSTRIKE_X86 1
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

enum : uint32_t { WHOLECHUNK = (1u << CHUNK) - 1 };

// A chunk's bytes by kind: bit i of each mask stands for byte i of the chunk.
struct Chunkkinds {
    uint32_t backspaces;  // '\b'
    uint32_t lineends;    // '\n'
    uint32_t dropped;     // backspaces and zero bytes: never written for themselves
    uint32_t underscores; // '_'
};

// What a chunk writes, bit i again for byte i.
struct Chunkplan {
    uint32_t keep;     // the bytes written: all but the dropped ones and the characters that a
                       // backspace strikes over (a line end is written all the same)
    uint32_t lineends; // the line ends, all of them written
    uint32_t pairs;    // the underscores that a backspace strikes over: each underlines the next
                       // character written (dash mode) or is written with its backspace (keep mode)
};

// What a chunk writes, from its bytes by kind and whether the byte after it is a backspace.
static Chunkplan Plan(Chunkkinds k, bool backspaceafter)
{
    uint32_t struck = k.backspaces >> 1 | (uint32_t)backspaceafter << (CHUNK - 1);
    return {~(k.dropped | (struck & ~k.lineends)) & WHOLECHUNK, k.lineends, k.underscores & struck};
}

// ---- Classifying and gathering in portable code: eight bytes in a 64-bit word.

// The bytes of w equal to c, as 0x80 in each of them and 0 in the others. x has a zero byte where
// w has c; adding 0x7f to the low seven bits of a byte sets its high bit unless they are all zero,
// or-ing x adds the high bit of x, and no carry crosses into the next byte.
static uint64_t Bytesequal(uint64_t w, unsigned char c)
{
    const uint64_t lows = 0x7f7f7f7f7f7f7f7f;
    uint64_t x = w ^ (0x0101010101010101 * c);
    return ~(((x & lows) + lows) | x | lows);
}

// The high bits of the eight bytes of flags as eight bits, byte 0 in bit 0: the multiplication
// moves byte k's bit to bit 56 + k, and no two of its partial products meet below bit 64.
static uint32_t Bytebits(uint64_t flags)
{
    return (uint32_t)(((flags >> 7) * 0x0102040810204080) >> 56);
}

// Eight bytes from p, p[0] the lowest, on a machine of either byte order.
static uint64_t Loadword(const char *p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

static Chunkkinds Portablekinds(const char *p)
{
    uint64_t low = Loadword(p), high = Loadword(p + 8);
    auto mask = [low, high](unsigned char c) {
        return Bytebits(Bytesequal(low, c)) | Bytebits(Bytesequal(high, c)) << 8;
    };
    uint32_t backspaces = mask('\b');
    return {backspaces, mask('\n'), backspaces | mask(0), mask('_')};
}

// Writes the bytes of the chunk p that keep marks to out, in order, and returns their number;
// out has room for a whole chunk. Every byte is stored, and the output advanced past the kept
// ones only: no branch on the bytes. A chunk that keeps all is copied whole.
static size_t Gatherbytes(char *out, const char *p, uint32_t keep)
{
    if (keep == WHOLECHUNK) {
        memcpy(out, p, CHUNK);
        return CHUNK;
    }
    size_t n = 0;
    for (int i = 0; i < CHUNK; i++) {
        out[n] = p[i];
        n += keep >> i & 1;
    }
    return n;
}

// Writes the underline row entries of the characters that chars marks to out, in order: '-' for
// those that underlined marks too, ' ' for the others; out has room for a whole chunk, and it is
// blank past the entries.
static void Rowbytes(char *out, uint32_t underlined, uint32_t chars)
{
    size_t n = 0;
    for (int i = 0; i < CHUNK; i++) {
        out[n] = (underlined >> i & 1) != 0 ? '-' : ' ';
        n += chars >> i & 1;
    }
}

struct Portablekernel {
    static Chunkkinds Classify(const char *p)
    {
        return Portablekinds(p);
    }
    static size_t Gather(char *out, const char *p, uint32_t keep)
    {
        return Gatherbytes(out, p, keep);
    }
    static void Gatherrow(char *out, uint32_t underlined, uint32_t chars)
    {
        Rowbytes(out, underlined, chars);
    }
};

#ifdef UNSTRIKE_X86
// ---- Classifying with SSE2, which every x86-64 has, and gathering with the SSSE3 byte shuffle.

// One bit for each byte of v that equals c.
static uint32_t Sse2mask(__m128i v, char c)
{
    return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
}

static Chunkkinds Sse2kinds(const char *p)
{
    __m128i v = _mm_loadu_si128((const __m128i *)p);
    uint32_t backspaces = Sse2mask(v, '\b');
    return {backspaces, Sse2mask(v, '\n'), backspaces | Sse2mask(v, 0), Sse2mask(v, '_')};
}

// For every set of eight bits, the positions of its set bits in ascending order, one a byte from
// the lowest, and 0x80 after them: the shuffle that moves the bytes kept of half a chunk to its
// front, zero bytes after them. These are stored but not counted: the next bytes stored go over
// them.
struct Gatherorder {
    uint64_t half[256];
};

static constexpr Gatherorder Makegatherorder()
{
    Gatherorder g{};
    for (int m = 0; m < 256; m++) {
        int n = 0;
        for (int i = 0; i < 8; i++)
            if (m >> i & 1) g.half[m] |= (uint64_t)i << (8 * n++);
        for (; n < 8; n++)
            g.half[m] |= (uint64_t)0x80 << (8 * n);
    }
    return g;
}

alignas(64) static constexpr Gatherorder gatherorder = Makegatherorder();

// For every set of eight bits, eight row entries: '-' for a bit set, ' ' for one clear.
struct Dashes {
    uint64_t half[256];
};

static constexpr Dashes Makedashes()
{
    Dashes d{};
    for (int m = 0; m < 256; m++)
        for (int i = 0; i < 8; i++)
            d.half[m] |= (uint64_t)((m >> i & 1) != 0 ? '-' : ' ') << (8 * i);
    return d;
}

alignas(64) static constexpr Dashes dashes = Makedashes();

// SSE2 classifies, the portable code gathers.
struct Sse2kernel : Portablekernel {
    static Chunkkinds Classify(const char *p)
    {
        return Sse2kinds(p);
    }
};

// The shuffle that moves the bytes of a chunk that keep marks to the front of each half, zero
// bytes after them. The high half's positions are 8 to 15 (and 0x88 is still a zero byte).
static __m128i Gathershuffle(uint32_t keep)
{
    return _mm_set_epi64x((long long)(gatherorder.half[keep >> 8] + 0x0808080808080808),
                          (long long)gatherorder.half[keep & 0xff]);
}

// Stores the two halves of v: the low one at out, the high one after the first nlow bytes of it.
static void Storehalves(char *out, __m128i v, size_t nlow)
{
    _mm_storel_epi64((__m128i *)out, v);
    _mm_storel_epi64((__m128i *)(out + nlow), _mm_unpackhi_epi64(v, v));
}

struct Shufflekernel : Sse2kernel {
    [[gnu::target("ssse3,popcnt")]] static size_t Gather(char *out, const char *p, uint32_t keep)
    {
        __m128i v = _mm_loadu_si128((const __m128i *)p);
        Storehalves(out, _mm_shuffle_epi8(v, Gathershuffle(keep)), std::popcount(keep & 0xff));
        return (size_t)std::popcount(keep);
    }
    // The zero bytes past the entries made blank: the greater of each byte and a blank.
    [[gnu::target("ssse3,popcnt")]] static void Gatherrow(char *out, uint32_t underlined,
                                                          uint32_t chars)
    {
        __m128i entries = _mm_set_epi64x((long long)dashes.half[underlined >> 8],
                                         (long long)dashes.half[underlined & 0xff]);
        __m128i packed = _mm_shuffle_epi8(entries, Gathershuffle(chars));
        Storehalves(out, _mm_max_epu8(packed, _mm_set1_epi8(' ')), std::popcount(chars & 0xff));
    }
};
#endif

// ---- A chunk in each mode.

// Where the next chunk's bytes go: the output has room there for a whole chunk and a backspace,
// and is written out first when it has not.
static char *Outroom(Outblock *o)
{
    if (o->len > BLOCKSIZE - (CHUNK + 1)) Outflush(o);
    return o->data + o->len;
}

template <class K> static void Plainchunk(Unstrike *u, const char *p, Chunkplan plan)
{
    u->output.len += K::Gather(Outroom(&u->output), p, plan.keep);
}

// Keep mode: an underscore struck over is written with the backspace after it. For the last byte
// of the chunk that backspace is the first byte of the next chunk, which drops it.
template <class K> static void Keepchunk(Unstrike *u, const char *p, Chunkplan plan)
{
    uint32_t keep = plan.keep | plan.pairs | (plan.pairs << 1 & WHOLECHUNK);
    char *out = Outroom(&u->output);
    size_t n = K::Gather(out, p, keep);
    if (plan.pairs >> (CHUNK - 1) != 0) out[n++] = '\b';
    u->output.len += n;
}

// Dash mode: the row entries of the characters a chunk writes on one line (chars), with the
// underscore-backspace pairs among them (pairs). Each pair, and the flag from before, underlines
// the next character written; a pair with none after it leaves the flag set for what follows.
// Added to the bytes that are no characters, a pair carries up to the next character, which it
// underlines, or out of the chunk (to bit CHUNK) when there is none.
template <class K> static void Rowentries(Unstrike *u, uint32_t chars, uint32_t pairs)
{
    uint32_t reach = (~chars & WHOLECHUNK) + pairs;
    uint32_t first = u->underline ? chars & -chars : 0;
    uint32_t underlined = (reach & chars) | first;
    u->underline = (int)(reach >> CHUNK) | (u->underline & (chars == 0));
    K::Gatherrow(u->row + u->rowlen, underlined, chars);
    // The row reaches up to the last character underlined.
    int last = std::popcount(chars & (std::bit_floor(underlined) * 2 - 1));
    if (underlined != 0) u->rowdash = (int16_t)(u->rowlen + last);
    u->rowlen = (int16_t)(u->rowlen + std::popcount(chars));
}

// Dash mode: the bytes of keep written, and the entries of its characters in the row.
template <class K>
static void Dashsegment(Unstrike *u, const char *p, uint32_t keep, uint32_t lineends,
                        uint32_t pairs)
{
    u->output.len += K::Gather(Outroom(&u->output), p, keep);
    Rowentries<K>(u, keep & ~lineends, pairs);
}

// Dash mode: a chunk in segments, each up to and with a line end, after which the line of
// dashes goes; then the rest after the last line end.
template <class K> static void Dashchunk(Unstrike *u, const char *p, Chunkplan plan)
{
    for (uint32_t ends = plan.lineends; ends != 0; ends &= ends - 1) {
        uint32_t upto = (ends & -ends) * 2 - 1; // the bytes up to the next line end, and it
        Dashsegment<K>(u, p, plan.keep & upto, plan.lineends, plan.pairs & upto);
        Endrow(u);
        plan.keep &= ~upto;
        plan.pairs &= ~upto;
    }
    Dashsegment<K>(u, p, plan.keep, plan.lineends, plan.pairs);
}

// Every chunk is decided with the byte after it in view, so the last byte of a block is always
// left to the byte runs, which keep it pending for the next block.
template <class K> static const char *Chunkloop(Unstrike *u, const char *p, const char *end)
{
    for (; end - p > CHUNK && !u->output.failed; p += CHUNK) {
        // Near the end of the underline row, the byte runs find the character that overflows it.
        if (u->mode == DASHMODE && u->rowlen > UNDERLINEMAX - CHUNK) break;
        Chunkplan plan = Plan(K::Classify(p), p[CHUNK] == '\b');
        switch (u->mode) {
        case PLAINMODE: Plainchunk<K>(u, p, plan); break;
        case KEEPMODE: Keepchunk<K>(u, p, plan); break;
        default: Dashchunk<K>(u, p, plan); break;
        }
    }
    return p;
}

static const char *Portablechunks(Unstrike *u, const char *p, const char *end)
{
    return Chunkloop<Portablekernel>(u, p, end);
}

#ifdef UNSTRIKE_X86
static const char *Sse2chunks(Unstrike *u, const char *p, const char *end)
{
    return Chunkloop<Sse2kernel>(u, p, end);
}

// Flattened: the loop and all it calls are compiled for the instructions the shuffle needs, and
// the shuffle is inlined into it; the loop runs only where Kernelworks found them.
[[gnu::target("ssse3,popcnt"), gnu::flatten]] static const char *
Shufflechunks(Unstrike *u, const char *p, const char *end)
{
    return Chunkloop<Shufflekernel>(u, p, end);
}
#endif

bool Kernelworks(int kernel)
{
    switch (kernel) {
    case RUNKERNEL:
    case PORTABLEKERNEL: return true;
#ifdef UNSTRIKE_X86
    case SSE2KERNEL: return true;
    case SHUFFLEKERNEL:
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
#endif
    }
    return false;
}

const char *Filterchunks(Unstrike *u, const char *p, const char *end)
{
    switch (u->kernel) {
    case PORTABLEKERNEL: return Portablechunks(u, p, end);
#ifdef UNSTRIKE_X86
    case SSE2KERNEL: return Sse2chunks(u, p, end);
    case SHUFFLEKERNEL: return Shufflechunks(u, p, end);
#endif
    }
    return p; // byte runs alone
}
