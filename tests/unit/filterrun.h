// Streams for the unit tests of the two filters: an input held in memory, which the filters
// read in whole blocks, and standard output and standard error captured.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

struct Filterstreams {
    FILE *in, *out, *err;
    char *outtext = nullptr, *errtext = nullptr;
    size_t outlen = 0, errlen = 0;
    explicit Filterstreams(const std::string &input)
    {
        in = fmemopen((void *)input.data(), input.size(), "r");
        out = open_memstream(&outtext, &outlen);
        err = open_memstream(&errtext, &errlen);
    }
    // Closes the streams; returns what the run wrote and its status, as "out|err|status".
    std::string Result(int status)
    {
        fclose(in);
        fclose(out);
        fclose(err);
        std::string r = std::string(outtext, outlen) + "|" + std::string(errtext, errlen) + "|" +
                        std::to_string(status);
        free(outtext);
        free(errtext);
        return r;
    }
};

// A new temporary file holding text; returns its path, for the caller to unlink.
inline std::string Tempfile(const char *text)
{
    const char *dir = getenv("TMPDIR");
    std::string path = std::string(dir != nullptr ? dir : P_tmpdir) + "/morltest.XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return "";
    FILE *f = fdopen(fd, "w");
    fputs(text, f);
    fclose(f);
    return path;
}
