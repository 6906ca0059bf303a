// Runs of plain bytes in a text line, found sixteen bytes at a time where the machine allows.
#pragma once
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bytes that the word loops of the text path can take without looking at each one:
// printable ASCII but the backslash and the hyphen. Everything else ends a word, hands the
// line to an escape, or needs its own look (a control byte, a byte of 128 or more).
inline bool Plainbyte(unsigned char c)
{
    return c > ' ' && c < 0x7F && c != '\\' && c != '-';
}

#if defined(__SSE2__)
// One bit for each of the sixteen bytes at p that is not plain.
inline unsigned Notplain(const char *p)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Moved by 0x5F, the bytes from '!' to '~' are the signed bytes from -128 to -35, and
    // every other byte lies above them: one compare finds all that are not printable.
    __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(0x5F));
    __m128i odd = _mm_cmpgt_epi8(moved, _mm_set1_epi8(-35));
    odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
    return (unsigned)_mm_movemask_epi8(odd);
}
#endif

// The bits of the sixteen bytes from q on, in the text from begin to its NUL at end, q at
// most at the NUL; the bits of bytes past the NUL are clear, and those bytes are not read.
inline unsigned Notplain16(const char *q, const char *begin, const char *end)
{
#if defined(__SSE2__)
    if (end - q >= 15) return Notplain(q);
    // Fewer are left: the sixteen that end with the NUL, when the text holds that many, the
    // bits of those before q shifted out.
    if (end - begin >= 15) {
        const char *last = end - 15;
        return Notplain(last) >> (q - last);
    }
#else
    (void)begin;
#endif
    unsigned bits = 0;
    for (int i = 0; i <= end - q && i < 16; i++)
        if (!Plainbyte((unsigned char)q[i])) bits |= 1u << i;
    return bits;
}

// The last sixteen bytes looked at, and the bits of those that are not plain: the word after
// a blank mostly ends among them, and is then found without another look.
struct Probe {
    const char *at; // null before the first look, and after the text changes
    unsigned odd;
};

// How many plain bytes there are from p on. The text runs from begin to its NUL at end, and
// no byte outside it is read.
inline size_t Plainrun(const char *p, const char *begin, const char *end, Probe *last)
{
    if (last->at && p >= last->at && p - last->at < 16) {
        unsigned rest = last->odd >> (p - last->at);
        if (rest) return (size_t)__builtin_ctz(rest);
    }
    // The NUL is not plain: the sixteen bytes that hold it have a bit set.
    for (const char *q = p;; q += 16) {
        unsigned odd = Notplain16(q, begin, end);
        if (odd) {
            last->at = q;
            last->odd = odd;
            return (size_t)(q - p) + (size_t)__builtin_ctz(odd);
        }
    }
}
