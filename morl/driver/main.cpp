// The entry point of morl: one run's state, handed to the driver.
#include <cstdio>

#include "morl/morl.h"

static Morl TheRun;

int main(int argc, char **argv)
{
    Morlinit(&TheRun, nullptr, stdin, stdout, stderr);
    Morlexit(&TheRun, Morlmain(&TheRun, argc, argv));
}
