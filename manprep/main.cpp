// The entry point of manprep: hands the standard streams to the preprocessor.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "manprep/manprep.h"

int main(int argc, char **argv)
{
    // A closed pipe ends the preprocessor quietly, even when the caller ignored the signal.
    signal(SIGPIPE, SIG_DFL);
    static char outbuf[1 << 16];
    setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    Prep *p = (Prep *)calloc(1, sizeof(Prep));
    if (p == nullptr) {
        fprintf(stderr, "manprep: out of memory\n");
        return 1;
    }
    Prepinit(p, argc > 0 ? argv[0] : "manprep", stdin, stdout, stderr);
    return Preprun(p, argc, argv);
}
