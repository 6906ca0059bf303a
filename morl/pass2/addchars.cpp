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

} // namespace

int Addchars(Morl *m, const char *bytes, int count)
{
    Textstate *t = &m->text;
    char mode = m->run.fontmode;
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
