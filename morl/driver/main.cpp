// The entry point of morl: one run's state, handed to the driver.
#include <csignal>
#include <cstdio>

#include "morl/morl.h"

static Morl TheRun;

int main(int argc, char **argv)
{
    // A closed pipe ends the run quietly, even when the caller ignored the signal.
    signal(SIGPIPE, SIG_DFL);
    Morlinit(&TheRun, nullptr, stdin, stdout, stderr);
    Morlexit(&TheRun, Morlmain(&TheRun, argc, argv));
}
