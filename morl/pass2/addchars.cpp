// Storing characters into the current word, translated and marked for bold and italic.
#include "morl/morl.h"

namespace
{

// Italic marks only letters and digits of plain ASCII; the locale has no say.
int Isalnumascii(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether n more bytes still leave room for the terminating NUL; reports when not.
int Fits(Morl *m, int n)
{
    if (m->text.wordlen + n < WORDSIZE) return 1;
    Diagnose(m, ERROR, LOCATED, " word too long", nullptr);
    return 0;
}

void Store(Textstate *t, unsigned char c)
{
    t->word[t->wordlen++] = (char)c;
    t->word[t->wordlen] = 0;
}

// The count bytes marked, where the word is known to have room for the longest marks of
// all of them: the same bytes as the loop of Addchars stores, without its tests.
void Addmarked(Morl *m, const char *bytes, int count)
{
    Textstate *t = &m->text;
    const unsigned char *tr = m->run.trtab;
    char mode = m->run.fontmode;
    char *to = t->word + t->wordlen;
    if (t->font == 'B' && mode == 'b') {
        for (int i = 0; i < count; i++) {
            char tc = (char)tr[(unsigned char)bytes[i]];
            to[0] = tc;
            to[1] = '\b';
            to[2] = tc;
            to[3] = '\b';
            to[4] = tc;
            to += 5;
        }
    } else if (t->font == 'B' && mode == 'e') {
        for (int i = 0; i < count; i++) {
            to[0] = 0x1B;
            to[1] = 'B';
            to[2] = (char)tr[(unsigned char)bytes[i]];
            to += 3;
        }
    } else if (t->font == 'I' && (mode == 'b' || mode == 'e')) {
        char first = mode == 'e' ? 0x1B : '_', second = mode == 'e' ? 'I' : '\b';
        for (int i = 0; i < count; i++) {
            unsigned char c = (unsigned char)bytes[i];
            if (Isalnumascii(c)) {
                to[0] = first;
                to[1] = second;
                to += 2;
            }
            *to++ = (char)tr[c];
        }
    } else {
        for (int i = 0; i < count; i++)
            *to++ = (char)tr[(unsigned char)bytes[i]];
    }
    *to = 0;
    t->wordlen = (int16_t)(to - t->word);
}

} // namespace

int Addchars(Morl *m, const char *bytes, int count)
{
    Textstate *t = &m->text;
    char mode = m->run.fontmode;
    if (count <= 0) return 0;
    // Without marks each byte is one byte of the word: a run that fits goes in at once.
    if (Unmarked(t->font, mode) && t->wordlen + count < WORDSIZE) {
        char *to = t->word + t->wordlen;
        for (int i = 0; i < count; i++)
            to[i] = (char)m->run.trtab[(unsigned char)bytes[i]];
        t->wordlen = (int16_t)(t->wordlen + count);
        t->word[t->wordlen] = 0;
        return 0;
    }
    // Marked, likewise when even the longest marks leave room for all of them.
    if (t->wordlen + MAXMARKED * count < WORDSIZE) {
        Addmarked(m, bytes, count);
        return 0;
    }
    for (int i = 0; i < count; i++) {
        unsigned char c = (unsigned char)bytes[i];
        unsigned char tc = m->run.trtab[c];
        int bold = t->font == 'B';
        int italic = t->font == 'I' && Isalnumascii(c);
        if ((bold && mode == 'e') || (italic && (mode == 'e' || mode == 'b'))) {
            if (!Fits(m, 2)) return 1;
            if (mode == 'e') {
                Store(t, 0x1B);
                Store(t, bold ? 'B' : 'I');
            } else {
                Store(t, '_');
                Store(t, '\b');
            }
        }
        if (!Fits(m, 1)) return 1;
        Store(t, tc);
        if (bold && mode == 'b') {
            if (!Fits(m, 4)) return 1;
            Store(t, '\b');
            Store(t, tc);
            Store(t, '\b');
            Store(t, tc);
        }
    }
    return 0;
}
