// The option scanner: letters, attached or detached arguments, "--" and "-" handling.
#include "shared/optscan.h"

#include <cstring>

void Optinit(Optscan *s)
{
    s->index = 1;
    s->pos = 1;
    s->arg = nullptr;
    s->printerrors = 1;
}

// Moves past the letter just taken, to the next word when this one is used up.
static void Advance(Optscan *s, char *const argv[])
{
    if (argv[s->index][++s->pos] == '\0') {
        s->index++;
        s->pos = 1;
    }
}

int Optnext(Optscan *s, int argc, char *const argv[], const char *letters, FILE *err)
{
    if (s->pos == 1) {
        if (s->index >= argc || argv[s->index][0] != '-' || argv[s->index][1] == '\0')
            return OPTEND;
        if (strcmp(argv[s->index], "--") == 0) {
            s->index++;
            return OPTEND;
        }
    }
    int c = (unsigned char)argv[s->index][s->pos];
    const char *p = c == ':' ? nullptr : strchr(letters, c);
    // A refused letter has no argument: the one of an earlier option must not show through.
    s->arg = nullptr;
    if (p == nullptr) {
        if (s->printerrors) fprintf(err, "%s: illegal option -- %c\n", argv[0], c);
        Advance(s, argv);
        return '?';
    }
    if (p[1] != ':') {
        Advance(s, argv);
        return c;
    }
    if (argv[s->index][s->pos + 1] != '\0') {
        s->arg = &argv[s->index][s->pos + 1];
        s->index++;
    } else if (s->index + 1 >= argc) {
        if (s->printerrors) fprintf(err, "%s: option requires an argument -- %c\n", argv[0], c);
        // Past the word too, or a caller that loops to the end of the options would take
        // the same letter for ever.
        s->pos = 1;
        s->index++;
        return '?';
    } else {
        s->arg = argv[s->index + 1];
        s->index += 2;
    }
    s->pos = 1;
    return c;
}
