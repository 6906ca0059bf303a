// The end of a run for a caller that makes many: the configuration read is given back.
#include "glyphmap/glyphmap.h"

#include <cstdlib>

void Glyphmaprelease(Glyphmap *g)
{
    for (Devdef *d = g->devices, *next; d != nullptr; d = next) {
        next = d->next;
        for (Fontdef *f = d->fonts, *fnext; f != nullptr; f = fnext) {
            fnext = f->next;
            free(f->name);
            free(f->string);
            free(f);
        }
        free(d->name);
        for (char *s : d->strings)
            free(s);
        free(d);
    }
    g->devices = nullptr;
    g->defaultdev = nullptr;
    g->device = nullptr;
    g->font = nullptr;
    // The path of the library's configuration is built; a path given with -c is the caller's.
    if (g->optconfig == nullptr) free((void *)g->configpath);
    g->configpath = nullptr;
}
