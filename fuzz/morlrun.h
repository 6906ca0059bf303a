// One whole morl run for the morl fuzz targets: its entry function and exit path, then the
// release of everything it holds.
#pragma once
#include <cstdlib>

#include "fuzz/harness.h"
#include "morl/morl.h"

struct Morlcall {
    Morl *m;
    int argc;
    char **argv;
};

inline int Morlbody(void *arg)
{
    Morlcall *c = (Morlcall *)arg;
    Morlexit(c->m, Morlmain(c->m, c->argc, c->argv));
}

// Runs morl on argv (null-terminated) with standard input holding in; standard output fails
// after failafter bytes unless that is negative.
inline int Runmorl(std::vector<char *> &argv, const std::string &in, long failafter)
{
    FILE *input = Sourcestream(in.data(), in.size());
    FILE *out = Sinkstream(failafter), *err = Sinkstream(-1);
    Morl *m = (Morl *)calloc(1, sizeof(Morl));
    Morlinit(m, nullptr, input, out, err);
    Morlcall c = {m, (int)argv.size() - 1, argv.data()};
    int status = Guardedrun(Morlbody, &c);
    Morlrelease(m);
    free(m);
    fclose(input);
    fclose(out);
    fclose(err);
    return status;
}
