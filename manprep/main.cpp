// The entry point of manprep: hands the standard streams to the preprocessor.
#include <csignal>
#include <cstdio>

#include "manprep/manprep.h"

int main(int argc, char **argv)
{
    // A closed pipe ends the preprocessor quietly, even when the caller ignored the signal.
    signal(SIGPIPE, SIG_DFL);
    static char outbuf[1 << 16];
    setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    static Prep p;
    Prepinit(&p, argc > 0 ? argv[0] : "manprep", stdin, stdout, stderr);
    return Preprun(&p, argc, argv);
}
