// Placeholders until the pattern engine lands.
#include "morl/regex/regex.h"

Patprog *regcomp(const char *) { return nullptr; }
int Patmatch(Patprog *, const char *) { return 0; }
void Setreghook(void (*)(const char *)) {}
