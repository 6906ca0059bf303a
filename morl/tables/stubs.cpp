// Placeholders until the tables land.
#include "morl/morl.h"

// Answers each table lookup as a miss and stores nothing, so a definition is never found
// afterwards: -1 for an index, null for copied text.
void Tablesinit(Tables *) {}
char *Newstr(Morl *, const char *) { return nullptr; }
void Freestr(char **) {}
const char *Field(Morl *, int, const char *, int) { return nullptr; }
int16_t Seekmacro(Morl *, const char *, int) { return -1; }
void Delmacro(Morl *, int16_t) {}
// Empty text, not null, so the result can be read as a string.
const char *Seekstr(Morl *, const char *, const char *, int) { return ""; }
void Delstr(Morl *, int16_t) {}
int16_t Seekchar(Morl *, const char *, int16_t, const char *, int) { return -1; }
int16_t Seekhyph(Morl *, const char *, int16_t, int) { return -1; }
int Scanname(const char *, char *) { return 0; }
int16_t Seeknum(Morl *, const char *, int16_t, int) { return -1; }
void Delnum(Morl *, int16_t) {}
int16_t Seekparm(Morl *, const char *) { return -1; }
int16_t Seekscale(Morl *, char, double, int) { return -1; }
// Consumes no name: a caller going on after pos meets its characters next.
const char *Scanregname(const char *pos, char *) { return pos; }
