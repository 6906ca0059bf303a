// The entry point of glyphmap: hands the standard streams to the filter.
#include <csignal>
#include <cstdio>

#include "glyphmap/glyphmap.h"

int main(int argc, char **argv)
{
    // A closed pipe ends the filter quietly, even when the caller ignored the signal.
    signal(SIGPIPE, SIG_DFL);
    static Glyphmap g;
    Glyphmapinit(&g, argc > 0 ? argv[0] : "glyphmap", stdin, stdout, stderr);
    return Glyphmaprun(&g, argc, argv);
}
