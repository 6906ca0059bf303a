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
    // As signed bytes, those of 128 and more are negative: below the blank with the others.
    __m128i odd = _mm_cmplt_epi8(v, _mm_set1_epi8('!'));
    odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
    return (unsigned)_mm_movemask_epi8(odd);
}
#endif

// How many plain bytes there are from p on. The text runs from begin to its NUL at end, and
// no byte outside it is read.
inline size_t Plainrun(const char *p, const char *begin, const char *end)
{
    const char *q = p;
#if defined(__SSE2__)
    // Sixteen bytes at a time while they hold at most the NUL, which is not plain.
    for (; end - q >= 15; q += 16) {
        unsigned odd = Notplain(q);
        if (odd) return (size_t)(q - p) + (size_t)__builtin_ctz(odd);
    }
    // Fewer are left: the sixteen that end with the NUL, when the text holds that many, the
    // bits of those before q shifted out. The NUL's bit is always left.
    if (end - begin >= 15) {
        const char *last = end - 15;
        return (size_t)(q - p) + (size_t)__builtin_ctz(Notplain(last) >> (q - last));
    }
#else
    (void)begin;
#endif
    while (q < end && Plainbyte((unsigned char)*q))
        q++;
    return (size_t)(q - p);
}
