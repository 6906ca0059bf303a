// What the files of the output pass share among themselves: writing lines and pages.
#pragma once

struct Morl;
struct Output;

// Writes n spaces; a count of zero or less writes none.
void Spaces(Morl *m, int n);
// Newlines while the line number stays below limit; a line number at its 16-bit top ends
// the run of newlines, so that no setting can make it wrap round for ever.
void Newlinesto(Morl *m, int limit);
// The first line of the lower margin: a line number that reaches it ends the page.
int Bottomline(const Output *o);

// The top of a page: form feed after page 1, the upper margin with its header line.
void Pagetop(Morl *m);
// The bottom of a page: the lower margin with its footer line; the next page begins.
void Pagebottom(Morl *m);

// The pending line (not empty), written with its newline in one of three ways.
void Writeleft(Morl *m);
void Writecentred(Morl *m);
void Writeadjusted(Morl *m);
