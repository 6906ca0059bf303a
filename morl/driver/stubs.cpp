// Placeholders until the input pass and macro invocation land.
#include "morl/morl.h"

void Callinit(Callstate *) {}
void pass1(Morl *, const char *) {}
void Invoke(Morl *, const char *) {}
