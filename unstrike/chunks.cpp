// The chunk path of the overstrike filter: an input block decided 64 bytes at a time, as masks
// of one bit a byte, and the bytes written gathered to the output at once.
#include "unstrike/chunks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define UNSTRIKE_X86 1
#include <immintrin.h>
#endif

using Mask = uint64_t; // one bit for each byte of a chunk, bit i for byte i
static_assert(CHUNK == 64, "a chunk's masks are 64 bits");
constexpr Mask WHOLECHUNK = ~(Mask)0;

// A chunk's bytes by kind, or those of a part of it in the low bits.
struct Chunkkinds {
    Mask backspaces;  // '\b'
    Mask lineends;    // '\n'
    Mask dropped;     // backspaces and zero bytes: never written for themselves
    Mask underscores; // '_'
};

// What a chunk writes.
struct Chunkplan {
    Mask keep;     // the bytes written: all but the dropped ones and the characters that a
                   // backspace strikes over (a line end is written all the same)
    Mask lineends; // the line ends, all of them written
    Mask pairs;    // the underscores that a backspace strikes over: each underlines the next
                   // character written (dash mode) or is written with its backspace (keep mode)
};

// What a chunk writes, from its bytes by kind and whether the byte after it is a backspace.
static Chunkplan Plan(Chunkkinds k, bool backspaceafter)
{
    Mask struck = k.backspaces >> 1 | (Mask)backspaceafter << (CHUNK - 1);
    return {~(k.dropped | (struck & ~k.lineends)), k.lineends, k.underscores & struck};
}

// ---- Kernels: a classifier, which finds the kinds of the bytes of a part of a chunk, and a
// gatherer, which writes the bytes of a part that a mask keeps, in order, to room for a whole
// part. The kinds and the masks of a part are in
// the low bits; a gatherer returns the number of bytes it kept.

// A chunk classified and gathered a part at a time. The loops are unrolled: a part takes only a
// few instructions, as many as the loop would add.
template <class Classifier, class Gatherer> struct Kernel {
    static Chunkkinds Classify(const char *p)
    {
        Chunkkinds k{};
#pragma GCC unroll 8
        for (int i = 0; i < CHUNK; i += Classifier::PART) {
            Chunkkinds part = Classifier::Kinds(p + i);
            k.backspaces |= part.backspaces << i;
            k.lineends |= part.lineends << i;
            k.dropped |= part.dropped << i;
            k.underscores |= part.underscores << i;
        }
        return k;
    }
    static size_t Gather(char *out, const char *p, Mask keep)
    {
        size_t n = 0;
#pragma GCC unroll 4
        for (int i = 0; i < CHUNK; i += Gatherer::PART)
            n += Gatherer::Gather(out + n, p + i, keep >> i);
        return n;
    }
    // Which of a chunk's characters (chars, in input order) are underlined, as bits in the
    // order they are written: bit k set when the k-th character is.
    static Mask Columns(Mask chars, Mask underlined)
    {
        return Gatherer::Columns(chars, underlined);
    }
    // The 64 entries of a line of dashes for a word of the underline row.
    static void Dashes(char *out, uint64_t bits)
    {
        Gatherer::Dashes(out, bits);
    }
};
;

// ---- Portable code: eight bytes classified in a 64-bit word, a whole chunk gathered a byte at
// a time.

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
static Mask Bytebits(uint64_t flags)
{
    return ((flags >> 7) * 0x0102040810204080) >> 56;
}

// Eight bytes from p, p[0] the lowest, on a machine of either byte order.
static uint64_t Loadword(const char *p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

struct Wordkinds {
    static constexpr int PART = 8;
    static Chunkkinds Kinds(const char *p)
    {
        uint64_t w = Loadword(p);
        Mask backspaces = Bytebits(Bytesequal(w, '\b'));
        return {backspaces, Bytebits(Bytesequal(w, '\n')), backspaces | Bytebits(Bytesequal(w, 0)),
                Bytebits(Bytesequal(w, '_'))};
    }
};

// The underlined characters' columns, found by counting the characters written before each
// of them: there are few in most chunks.
static Mask Countedcolumns(Mask chars, Mask underlined)
{
    Mask columns = 0;
    for (; underlined != 0; underlined &= underlined - 1)
        columns |= (Mask)1 << std::popcount(chars & ((underlined & -underlined) - 1));
    return columns;
}

// Every byte is stored, and the output advanced past the kept ones only: no branch on the
// bytes. A chunk that keeps all is copied whole.
struct Bytegather : Tabledashes {
    static Mask Columns(Mask chars, Mask underlined)
    {
        return Countedcolumns(chars, underlined);
    }
    static constexpr int PART = CHUNK;
    static size_t Gather(char *out, const char *p, Mask keep)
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
};

using Portablekernel = Kernel<Wordkinds, Bytegather>;

#ifdef UNSTRIKE_X86
// ---- Classifying with SSE2, which every x86-64 has, and gathering with the SSSE3 byte shuffle,
// sixteen bytes at a time; and both with AVX2, thirty-two at a time.

// One bit for each byte of v that equals c.
static Mask Sse2mask(__m128i v, char c)
{
    return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
}

struct Sse2kinds {
    static constexpr int PART = 16;
    static Chunkkinds Kinds(const char *p)
    {
        __m128i v = _mm_loadu_si128((const __m128i *)p);
        Mask backspaces = Sse2mask(v, '\b');
        return {backspaces, Sse2mask(v, '\n'), backspaces | Sse2mask(v, 0), Sse2mask(v, '_')};
    }
};

// For every set of eight bits, the positions of its set bits in ascending order, one a byte from
// the lowest, and 0x80 after them: the shuffle that moves the bytes kept of eight to their front,
// zero bytes after them. These are stored but not counted: the next bytes stored go over them.
struct Gatherorder {
    uint64_t eight[256];
};

static constexpr Gatherorder Makegatherorder()
{
    Gatherorder g{};
    for (int m = 0; m < 256; m++) {
        int n = 0;
        for (int i = 0; i < 8; i++)
            if (m >> i & 1) g.eight[m] |= (uint64_t)i << (8 * n++);
        for (; n < 8; n++)
            g.eight[m] |= (uint64_t)0x80 << (8 * n);
    }
    return g;
}

alignas(64) static constexpr Gatherorder gatherorder = Makegatherorder();

// The shuffle that moves the bytes of sixteen that keep marks to the front of each half, zero
// bytes after them. The high half's positions are 8 to 15 (and 0x88 is still a zero byte).
static __m128i Gathershuffle(Mask keep)
{
    return _mm_set_epi64x((long long)(gatherorder.eight[keep >> 8 & 0xff] + 0x0808080808080808),
                          (long long)gatherorder.eight[keep & 0xff]);
}

// Stores the bytes of sixteen shuffled by Gathershuffle(keep): the low half at out, the high one
// after the bytes kept of the low one. Returns the number of bytes kept.
[[gnu::target("popcnt")]] static size_t Storehalves(char *out, __m128i v, Mask keep)
{
    size_t nlow = (size_t)std::popcount(keep & 0xff);
    _mm_storel_epi64((__m128i *)out, v);
    _mm_storel_epi64((__m128i *)(out + nlow), _mm_unpackhi_epi64(v, v));
    return nlow + (size_t)std::popcount(keep >> 8 & 0xff);
}

struct Shufflegather : Tabledashes {
    static constexpr int PART = 16;
    static Mask Columns(Mask chars, Mask underlined)
    {
        return Countedcolumns(chars, underlined);
    }
    [[gnu::target("ssse3,popcnt")]] static size_t Gather(char *out, const char *p, Mask keep)
    {
        __m128i v = _mm_loadu_si128((const __m128i *)p);
        return Storehalves(out, _mm_shuffle_epi8(v, Gathershuffle(keep)), keep);
    }
};

[[gnu::target("avx2,popcnt")]] static Mask Avx2mask(__m256i v, char c)
{
    return (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)));
}

struct Avx2kinds {
    static constexpr int PART = 32;
    [[gnu::target("avx2,popcnt")]] static Chunkkinds Kinds(const char *p)
    {
        __m256i v = _mm256_loadu_si256((const __m256i *)p);
        Mask backspaces = Avx2mask(v, '\b');
        return {backspaces, Avx2mask(v, '\n'), backspaces | Avx2mask(v, 0), Avx2mask(v, '_')};
    }
};

// The byte shuffle of AVX2 works within each sixteen: the two sixteens' shuffles side by side.
[[gnu::target("avx2,popcnt")]] static __m256i Avx2shuffle(Mask keep)
{
    return _mm256_set_m128i(Gathershuffle(keep >> 16), Gathershuffle(keep));
}

// Stores the two sixteens of v, each shuffled by Gathershuffle, one after the other.
[[gnu::target("avx2,popcnt")]] static size_t Storesixteens(char *out, __m256i v, Mask keep)
{
    size_t n = Storehalves(out, _mm256_castsi256_si128(v), keep);
    return n + Storehalves(out + n, _mm256_extracti128_si256(v, 1), keep >> 16);
}

// As Shufflegather does it, thirty-two bytes at once.
struct Avx2gather {
    static constexpr int PART = 32;
    // The bits of underlined at the characters, moved together: the bit extract of BMI2, which
    // the kernel runs only where it is fast.
    [[gnu::target("bmi2")]] static Mask Columns(Mask chars, Mask underlined)
    {
        return _pext_u64(underlined, chars);
    }
    // Each byte of the entries is made from the byte of bits it comes from (put in place by the
    // shuffle, which takes from the bits' eight bytes in each sixteen), and is '-' where the bit
    // of its place in that byte is set, else ' ': 0x20 | 0x0d is '-'.
    [[gnu::target("avx2")]] static void Dashes(char *out, uint64_t bits)
    {
        const __m256i place = _mm256_set1_epi64x((long long)0x8040201008040201);
        __m256i word = _mm256_set1_epi64x((long long)bits);
        for (int half = 0; half < 2; half++) {
            char b = (char)(4 * half); // the first byte of bits that the half is made of
            __m256i from =
                _mm256_setr_epi8(b, b, b, b, b, b, b, b, b + 1, b + 1, b + 1, b + 1, b + 1, b + 1,
                                 b + 1, b + 1, b + 2, b + 2, b + 2, b + 2, b + 2, b + 2, b + 2,
                                 b + 2, b + 3, b + 3, b + 3, b + 3, b + 3, b + 3, b + 3, b + 3);
            __m256i set =
                _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(word, from), place), place);
            __m256i entries = _mm256_or_si256(_mm256_set1_epi8(' '),
                                              _mm256_and_si256(set, _mm256_set1_epi8(0x0d)));
            _mm256_storeu_si256((__m256i *)(out + 32 * half), entries);
        }
    }
    [[gnu::target("avx2,popcnt")]] static size_t Gather(char *out, const char *p, Mask keep)
    {
        __m256i v = _mm256_loadu_si256((const __m256i *)p);
        return Storesixteens(out, _mm256_shuffle_epi8(v, Avx2shuffle(keep)), keep);
    }
};

using Sse2kernel = Kernel<Sse2kinds, Bytegather>;
using Shufflekernel = Kernel<Sse2kinds, Shufflegather>;
using Avx2kernel = Kernel<Avx2kinds, Avx2gather>;
#endif

// ---- A chunk in each mode.

// Where the next chunk's bytes go: the output has room there for two whole chunks (one, and a
// backspace or a chunk's bytes moved along), and is written out first when it has not.
static char *Outroom(Outblock *o)
{
    if (o->len > BLOCKSIZE - 2 * CHUNK) Outflush(o);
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
    Mask keep = plan.keep | plan.pairs | plan.pairs << 1;
    char *out = Outroom(&u->output);
    size_t n = K::Gather(out, p, keep);
    if (plan.pairs >> (CHUNK - 1) != 0) out[n++] = '\b';
    u->output.len += n;
}

// All the bits up to the highest bit set in x, and bit 0 in any case: the count of leading
// zeros of x | 1 is that of x when x is not 0, and is always defined.
static Mask Bitsupto(Mask x)
{
    return WHOLECHUNK >> std::countl_zero(x | 1);
}

// Dash mode: the characters of a chunk (or of a part of it on one line) put in the row at its
// end, and the row up to its last underlined column. Their columns are marked in two words,
// the second of them the word after the first (shifted by one and then by 63 - shift, as no
// shift may be by 64). Chunks with underlining and without come in no order, so there is no
// branch: nothing is marked when columns is 0, and the new end of dashes is masked to 0.
template <class K> static void Rowadvance(Unstrike *u, Mask chars, Mask underlined)
{
    Mask columns = K::Columns(chars, underlined);
    int shift = u->rowlen % 64;
    uint64_t *word = u->rowbits + u->rowlen / 64;
    word[0] |= columns << shift;
    word[1] |= columns >> 1 >> (63 - shift);
    int upto = u->rowlen + CHUNK - std::countl_zero(columns | 1);
    u->rowdash = (int16_t)std::max((int)u->rowdash, upto & -(int)(columns != 0));
    u->rowlen = (int16_t)(u->rowlen + std::popcount(chars));
}

// Dash mode: a line end at the end of the first `ended` bytes of the n gathered at the end of
// the output (not yet counted in it). The line of dashes, when there is one, goes after the
// line end, and the bytes after it are moved after the line of dashes. Returns how many bytes
// are left.
template <class K> static size_t Chunklineend(Unstrike *u, size_t n, size_t ended)
{
    Outblock *o = &u->output;
    o->len += ended;
    if (u->rowdash != 0) {
        char rest[CHUNK];
        memcpy(rest, o->data + o->len, CHUNK);
        Writerow<K>(o, u->rowbits, u->rowdash);
        memcpy(Outroom(o), rest, CHUNK);
    }
    Clearrow(u);
    return n - ended;
}

// Dash mode: a chunk with line ends in it, one line after the other.
template <class K>
static void Dashlines(Unstrike *u, size_t n, Chunkplan plan, Mask chars, Mask underlined)
{
    for (Mask ends = plan.lineends; ends != 0; ends &= ends - 1) {
        Mask upto = (ends & -ends) * 2 - 1; // the bytes up to the next line end, and it
        Rowadvance<K>(u, chars & upto, underlined & upto);
        n = Chunklineend<K>(u, n, (size_t)std::popcount(plan.keep & upto));
        plan.keep &= ~upto;
        chars &= ~upto;
        underlined &= ~upto;
    }
    u->output.len += n;
    Rowadvance<K>(u, chars, underlined);
}

// Dash mode: the bytes a chunk writes, and its underlined characters marked in the underline
// row. Each pair, and the flag from before, underlines the next character written unless a line
// end comes first; a pair with nothing written after it leaves the flag set for the next chunk.
// In the sum of the bytes not written, the pairs and the flag (as a carry into bit 0), each
// pair carries up to the next byte written, and the flag too, or out of the chunk (to bit
// CHUNK): the characters reached are the ones underlined.
template <class K> static void Dashchunk(Unstrike *u, const char *p, Chunkplan plan)
{
    Mask chars = plan.keep & ~plan.lineends;
    Mask reach;
    bool past = __builtin_add_overflow(~plan.keep, plan.pairs, &reach); // the carry out of it
    past |= __builtin_add_overflow(reach, (Mask)u->underline, &reach);
    Mask underlined = reach & chars;
    size_t n = K::Gather(Outroom(&u->output), p, plan.keep);
    if (plan.lineends == 0) {
        u->output.len += n; // most chunks end no line
        Rowadvance<K>(u, chars, underlined);
    } else if (underlined == 0 && u->rowdash == 0) {
        // Nothing underlined on the lines the chunk ends, nor after them: no line of dashes to
        // write, only the lines to count and the characters after the last of them.
        u->output.len += n;
        Mask ended = Bitsupto(plan.lineends); // the bytes up to the last line end, and it
        u->lineno = (int16_t)(u->lineno + std::popcount(plan.lineends));
        u->rowlen = (int16_t)std::popcount(chars & ~ended);
    } else {
        Dashlines<K>(u, n, plan, chars, underlined);
    }
    u->underline = past;
}

// Every chunk is decided with the byte after it in view, so the last byte of a block is always
// left to the byte runs, which keep it pending for the next block.
template <class K, int MODE>
static const char *Chunkloop(Unstrike *u, const char *p, const char *end)
{
    for (; end - p > CHUNK && !u->output.failed; p += CHUNK) {
        // Near the end of the underline row, the byte runs find the character that overflows it.
        if (MODE == DASHMODE && u->rowlen > UNDERLINEMAX - CHUNK) break;
        Chunkplan plan = Plan(K::Classify(p), p[CHUNK] == '\b');
        if constexpr (MODE == PLAINMODE)
            Plainchunk<K>(u, p, plan);
        else if constexpr (MODE == KEEPMODE)
            Keepchunk<K>(u, p, plan);
        else
            Dashchunk<K>(u, p, plan);
    }
    return p;
}

// A loop for each mode, so that a mode does none of the others' work.
template <class K> static const char *Chunksinmode(Unstrike *u, const char *p, const char *end)
{
    switch (u->mode) {
    case PLAINMODE: return Chunkloop<K, PLAINMODE>(u, p, end);
    case KEEPMODE: return Chunkloop<K, KEEPMODE>(u, p, end);
    default: return Chunkloop<K, DASHMODE>(u, p, end);
    }
}

static const char *Portablechunks(Unstrike *u, const char *p, const char *end)
{
    return Chunksinmode<Portablekernel>(u, p, end);
}

#ifdef UNSTRIKE_X86
static const char *Sse2chunks(Unstrike *u, const char *p, const char *end)
{
    return Chunksinmode<Sse2kernel>(u, p, end);
}

// Flattened: the loops and all they call are compiled for the instructions the kernel needs,
// and its functions are inlined into them; they run only where Kernelworks found those.
[[gnu::target("ssse3,popcnt"), gnu::flatten]] static const char *
Shufflechunks(Unstrike *u, const char *p, const char *end)
{
    return Chunksinmode<Shufflekernel>(u, p, end);
}

[[gnu::target("avx2,popcnt,bmi2"), gnu::flatten]] static const char *
Avx2chunks(Unstrike *u, const char *p, const char *end)
{
    return Chunksinmode<Avx2kernel>(u, p, end);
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
    case AVX2KERNEL:
        // The bit extract takes tens to hundreds of cycles on the first two generations of
        // AMD's Zen, where it is microcoded: there the shuffle kernel is faster.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
               __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("znver1") &&
               !__builtin_cpu_is("znver2");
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
    case AVX2KERNEL: return Avx2chunks(u, p, end);
#endif
    }
    return p; // byte runs alone
}
