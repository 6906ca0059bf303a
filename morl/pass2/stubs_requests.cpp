// Placeholders until the requests land.
#include "morl/morl.h"
#include "morl/pass2/internal.h"

// Requests are dropped without effect, and evaluating arguments returns 1 with a zero count,
// leaving other fields untouched.
int Evalargs(Morl *, const char *, double, Numargs *out) { out->n = 0; return 1; }
void Request(Morl *, const char *) {}
void Configrequest(Morl *, const char *) {}
void Numericrequest(Morl *, const char *) {}
int16_t Fieldnum(const char *) { return 0; }
