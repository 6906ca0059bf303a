// Placeholders until text lines land.
#include "morl/morl.h"

void Textinit(Textstate *) {}
void pass2(Morl *, const char *) {}
int Addchars(Morl *, const char *, int) { return 0; }
