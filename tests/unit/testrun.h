// A fresh morl run for the unit tests: the whole state, its streams in temporary files.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "morl/morl.h"

// What a temporary stream holds; the stream is emptied for what comes next.
inline std::string Drain(FILE *f)
{
    fflush(f);
    std::string s;
    rewind(f);
    for (int c; (c = getc(f)) != EOF;)
        s += (char)c;
    rewind(f);
    if (ftruncate(fileno(f), 0) != 0) s += "<truncate failed>";
    return s;
}

// Output, messages and (once m->out.Trace is set to trace) the output pass calls of one run.
struct Testrun {
    Morl *m;
    FILE *out, *err, *trace;
    // setup: the shared state of start-up as well (patterns, scale factors, CH, separator).
    explicit Testrun(bool setup = true)
    {
        out = tmpfile();
        err = tmpfile();
        trace = tmpfile();
        m = (Morl *)calloc(1, sizeof(Morl));
        Morlinit(m, "morl", stdin, out, err);
        if (setup) Setupshared(m);
    }
    ~Testrun()
    {
        fclose(out);
        fclose(err);
        fclose(trace);
        free(m);
    }
    Testrun(const Testrun &) = delete;
    Testrun &operator=(const Testrun &) = delete;
    std::string Out()
    {
        return Drain(out);
    }
    std::string Err()
    {
        return Drain(err);
    }
    std::string Trace()
    {
        return Drain(trace);
    }
};
