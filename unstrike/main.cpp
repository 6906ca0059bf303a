// The entry point of unstrike: hands the standard streams to the filter.
#include <csignal>
#include <cstdio>

#include "unstrike/unstrike.h"

int main(int argc, char **argv)
{
    // A closed pipe ends the filter quietly, even when the caller ignored the signal.
    signal(SIGPIPE, SIG_DFL);
    static Unstrike u;
    Unstrikeinit(&u, argc > 0 ? argv[0] : "unstrike", stdin, stdout, stderr);
    return Unstrikerun(&u, argc, argv);
}
