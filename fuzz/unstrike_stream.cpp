// Fuzz target: unstrike on a stream, in each mode, from standard input or a file.
#include <cstdlib>

#include "fuzz/harness.h"
#include "unstrike/unstrike.h"

// The first byte chooses the run: the first argument (4): none, "-", "-U" or a wrong one;
// input (2); whether standard output fails, and after how many bytes (2).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    unsigned choice = data[0];
    static const char *const modes[4] = {nullptr, "-", "-U", "-x"};
    const char *mode = modes[choice % 4];
    bool fromstdin = choice / 4 % 2;
    long failafter = choice / 8 % 2 ? (long)(choice / 16) * 256 : -1;
    const char *stream = (const char *)data + 1;
    if (!fromstdin) Putfile("in", stream, size - 1);

    std::vector<char *> argv = {(char *)"unstrike"};
    if (mode) argv.push_back((char *)mode);
    if (!fromstdin) argv.push_back((char *)"in");
    argv.push_back(nullptr);

    FILE *in = Sourcestream(stream, fromstdin ? size - 1 : 0);
    FILE *out = Sinkstream(failafter), *err = Sinkstream(-1);
    Unstrike *u = (Unstrike *)calloc(1, sizeof(Unstrike));
    Unstrikeinit(u, "unstrike", in, out, err);
    Filtercall<Unstrike> c = {Unstrikerun, u, argv};
    Guardedrun(Filterbody<Unstrike>, &c);
    free(u);
    fclose(in);
    fclose(out);
    fclose(err);
    return 0;
}
