// Fuzz target: glyphmap with a configuration and a stream. The input is a line of extra
// arguments, the configuration and the stream, parted by the byte 0x01; the configuration
// is the file cf, given first with -c, and the stream is standard input and the file in.
#include <cstdlib>

#include "fuzz/harness.h"
#include "glyphmap/glyphmap.h"

// The first byte says whether standard output fails, and after how many bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    unsigned choice = data[0];
    long failafter = choice % 2 ? (long)(choice / 2) * 16 : -1;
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

    FILE *in = Sourcestream(parts[2].data(), parts[2].size());
    FILE *out = Sinkstream(failafter), *err = Sinkstream(-1);
    Glyphmap *g = (Glyphmap *)calloc(1, sizeof(Glyphmap));
    Glyphmapinit(g, "glyphmap", in, out, err);
    Filtercall<Glyphmap> c = {Glyphmaprun, g, argv};
    Guardedrun(Filterbody<Glyphmap>, &c);
    Glyphmaprelease(g);
    free(g);
    fclose(in);
    fclose(out);
    fclose(err);
    return 0;
}
