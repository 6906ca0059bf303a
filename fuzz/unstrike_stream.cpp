// Fuzz target: unstrike on a stream, in each mode, from standard input or a file.
#include "fuzz/harness.h"
#include "unstrike/unstrike.h"

namespace
{

const Filter<Unstrike> Unstrikefilter = {"unstrike", Unstrikeinit, Unstrikerun, nullptr};

} // namespace

// The first byte chooses the run: the first argument (4): none, "-", "-U" or a wrong one;
// the input (4): the file in, standard input, standard input with standard output failing
// after a number of bytes the rest of the byte gives, or standard input read whole and again
// in pieces of a size the rest of the byte gives, the two runs to agree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    unsigned choice = data[0];
    static const char *const modes[4] = {nullptr, "-", "-U", "-x"};
    const char *mode = modes[choice % 4];
    unsigned input = choice / 4 % 4, rest = choice / 16;
    const char *stream = (const char *)data + 1;
    if (input == 0) Putfile("in", stream, size - 1);

    std::vector<char *> argv = {(char *)"unstrike"};
    if (mode) argv.push_back((char *)mode);
    if (input == 0) argv.push_back((char *)"in");
    argv.push_back(nullptr);

    FILE *in = Sourcestream(stream, input == 0 ? 0 : size - 1);
    Filterrun whole = Runfilter(Unstrikefilter, argv, in, input == 2 ? (long)rest * 256 : -1);
    fclose(in);
    if (input == 3) {
        in = Piecestream(stream, size - 1, Piecesize(rest));
        Samerun(whole, Runfilter(Unstrikefilter, argv, in, -1));
        Endpieces(in);
    }
    return 0;
}
