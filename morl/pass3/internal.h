// What the files of the output pass share among themselves: writing lines and pages.
#pragma once

struct Morl;

// Writes n spaces; a count of zero or less writes none.
void Spaces(Morl *m, int n);

// The top of a page: form feed after page 1, the upper margin with its header line.
void Pagetop(Morl *m);
// The bottom of a page: the lower margin with its footer line; the next page begins.
void Pagebottom(Morl *m);

// The pending line (not empty), written with its newline in one of three ways.
void Writeleft(Morl *m);
void Writecentred(Morl *m);
void Writeadjusted(Morl *m);
