// Fuzz target: a hostile library. The input is a device file, a common file, a macro package
// and a document, parted by the byte 0x01.
#include "fuzz/morlrun.h"

// The first byte chooses the run: font mode (3); the package (4): none, or the macro part
// as -mfz, -man or -ms; input (2); whether standard output fails or MORL_MAXOUT caps it
// (2), and after how much (6).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    unsigned choice = data[0];
    std::vector<std::string> parts = Splitparts(data + 1, size - 1, '\x01', 4);
    static const char *const fonts[3] = {"-fn", "-fb", "-fe"};
    static const char *const packages[4] = {nullptr, "fz", "an", "s"};
    const char *package = packages[choice / 3 % 4];
    bool fromstdin = choice / 12 % 2;
    long failafter = choice / 24 % 2 ? (long)(choice / 48) * 200 : -1;
    std::string maxout = std::to_string(choice / 48 * 500);
    if (choice / 24 % 2 == 0 && choice / 48 > 0)
        setenv("MORL_MAXOUT", maxout.c_str(), 1);
    else
        unsetenv("MORL_MAXOUT");

    setenv("MORLLIB", "lib", 1);
    setenv("TERM", "fz", 1);
    Putfile("lib/fz.dev", parts[0]);
    Putfile("lib/common", parts[1]);
    std::string option, macrofile;
    if (package) {
        option = std::string("-m") + package;
        macrofile = std::string("lib/m") + package + ".mac";
        Putfile(macrofile, parts[2]);
    }
    Putfile("doc", parts[3]);
    std::vector<char *> argv = {(char *)"morl", (char *)fonts[choice % 3]};
    if (package) argv.push_back(option.data());
    if (!fromstdin) argv.push_back((char *)"doc");
    argv.push_back(nullptr);
    Runmorl(argv, fromstdin ? parts[3] : std::string(), failafter);
    // A package file left behind would still be found by a later run that names it.
    if (package) remove(macrofile.c_str());
    return 0;
}
