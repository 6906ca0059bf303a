// The interpretation pass: text lines become words, requests become settings and commands.
#pragma once
#include <cstdint>

#include "morl/limits.h"

struct Morl;

struct Textstate {
    char font;      // current font: 0 (none), 'B', 'I' or 'R'
    char prevfont;  // the font before the last change by name
    int16_t fill;   // fill mode
    int16_t centre; // text lines still to be centred
    int16_t cont;   // continuation flag, set by \c
    char word[WORDSIZE];
    int16_t wordlen;   // bytes in word
    int16_t wordwidth; // columns of word
    int16_t split;     // the word was split at a hyphen, \(em or \%
    int16_t tabs[MAXTABS];
    int16_t ntabs;
    char trap[TRAPSIZE]; // the input trap: entries of a comma and a name
    int16_t hastrap;     // nonzero while a trap is set (it may be empty text)
    int16_t titlefwd;    // nonzero: .ds of a title string goes on to the output pass
    int16_t heads[NHEADINGS];
    int16_t trsame; // the translation table keeps every plain byte as it is: 1 or 0, and -1
                    // until worked out again after a change
};

void Textinit(Textstate *t);

// One line, or null at the end of the input.
void pass2(Morl *m, const char *line);

// Appends count bytes, translated and font-marked, to the word; 0 on success, 1 when full.
int Addchars(Morl *m, const char *bytes, int count);
// Whether the current font and font mode put no marks around the bytes of a word.
inline bool Unmarked(char font, char fontmode)
{
    return fontmode == 'n' || (font != 'B' && font != 'I');
}
// The most bytes one character takes in a word, marks included: bold overstruck twice.
enum { MAXMARKED = 5 };
