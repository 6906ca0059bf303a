// Fuzz target: glyphmap with a configuration and a stream. The input is a line of extra
// arguments, the configuration and the stream, parted by the byte 0x01; the configuration
// is the file cf, given first with -c, and the stream is standard input and the file in.
#include "fuzz/harness.h"
#include "glyphmap/glyphmap.h"

namespace
{

const Filter<Glyphmap> Glyphmapfilter = {"glyphmap", Glyphmapinit, Glyphmaprun, Glyphmaprelease};

} // namespace

// The first byte chooses the run (4): plain; standard output failing, after a number of
// bytes the rest of the byte gives; or standard input read whole and again in pieces of a
// size the rest of the byte gives, the two runs to agree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    unsigned choice = data[0];
    std::vector<std::string> parts = Splitparts(data + 1, size - 1, '\x01', 3);
    Putfile("cf", parts[1]);
    Putfile("in", parts[2]);

    std::vector<std::string> words;
    const std::string &line = parts[0];
    for (size_t i = 0; i < line.size() && words.size() < 8;) {
        size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(i, end - i));
        i = end + 1;
    }
    std::vector<char *> argv = {(char *)"glyphmap", (char *)"-c", (char *)"cf"};
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const std::string &stream = parts[2];
    FILE *in = Sourcestream(stream.data(), stream.size());
    Filterrun whole =
        Runfilter(Glyphmapfilter, argv, in, choice % 4 == 1 ? (long)(choice / 4) * 16 : -1);
    fclose(in);
    if (choice % 4 >= 2) {
        in = Piecestream(stream.data(), stream.size(), Piecesize(choice / 4));
        Samerun(whole, Runfilter(Glyphmapfilter, argv, in, -1));
        Endpieces(in);
    }
    return 0;
}
