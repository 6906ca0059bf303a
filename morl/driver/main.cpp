// The entry point of morl: one run's state, handed to the driver.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "morl/morl.h"

static Morl TheRun;

int main(int argc, char **argv)
{
    // A closed pipe ends the run quietly, even when the caller ignored the signal.
    signal(SIGPIPE, SIG_DFL);
    // Output goes out in large blocks to a file or a pipe; a terminal still sees it line by
    // line, with the messages between the lines they belong to.
    bool terminal = isatty(STDOUT_FILENO);
    if (!terminal) setvbuf(stdout, nullptr, _IOFBF, OUTBLOCK);
    Morlinit(&TheRun, nullptr, stdin, stdout, stderr);
    if (!terminal) Outputbuffer(&TheRun);
    Morlexit(&TheRun, Morlmain(&TheRun, argc, argv));
}
