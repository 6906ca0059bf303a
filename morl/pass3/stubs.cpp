// Placeholders until the output pass lands.
#include "morl/morl.h"

void Outputinit(Output *) {}
void pass3(Morl *, int16_t, const char *, const char *, int16_t) {}
