// Fuzz target: a document formatted with the shipped library, in every font mode, with no
// package, -man or -ms, on the plain and the UTF-8 device, read from a file or standard input.
#include "fuzz/morlrun.h"

// The first byte chooses the run: font mode (3), package (3), device (2), input (2), and
// whether standard output fails and after how many bytes (8).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    unsigned choice = data[0];
    std::string doc((const char *)data + 1, size - 1);
    static const char *const fonts[3] = {"-fn", "-fb", "-fe"};
    static const char *const packages[3] = {nullptr, "-man", "-ms"};
    const char *package = packages[choice / 3 % 3];
    setenv("MORLLIB", MORL_FUZZ_LIBDIR, 1);
    setenv("TERM", choice / 9 % 2 ? "xterm" : "dumb", 1);
    bool fromstdin = choice / 18 % 2;
    long failafter = choice / 36 % 8 == 0 ? -1 : (long)(choice / 36 % 8 - 1) * 300;

    // The document is a file of the working folder either way, so that it can include itself.
    Putfile("doc", doc);
    std::vector<char *> argv = {(char *)"morl", (char *)fonts[choice % 3]};
    if (package) argv.push_back((char *)package);
    if (!fromstdin) argv.push_back((char *)"doc");
    argv.push_back(nullptr);
    Runmorl(argv, fromstdin ? doc : std::string(), failafter);
    return 0;
}
