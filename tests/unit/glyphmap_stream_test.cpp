// Unit test of the font filter on streams read a block at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#include "glyphmap/glyphmap.h"
#include "tests/unit/filterrun.h"

// Runs the filter with the configuration file config and its default device, or device;
// returns "out|err|status". window false keeps to the unit decoder.
static std::string Filterbytes(const std::string &input, const std::string &config,
                               const char *device = nullptr, bool window = true)
{
    Filterstreams s(input);
    Glyphmap *g = (Glyphmap *)calloc(1, sizeof(Glyphmap));
    Glyphmapinit(g, "glyphmap", s.in, s.out, s.err);
    if (!window) g->window = false;
    char command[] = "glyphmap", opt[] = "-c", dopt[] = "-d";
    char *argv[] = {command, opt, (char *)config.c_str(), dopt, (char *)device, nullptr};
    int status = Glyphmaprun(g, device != nullptr ? 5 : 3, argv);
    Glyphmaprelease(g);
    free(g);
    return s.Result(status);
}

// A font mark cut by the end of a block reads as one that is not, at every place of the cut.
TEST(GlyphmapStream, AMarkAcrossTwoBlocksReadsAsInOne)
{
    std::string config = Tempfile("tty\n\tb=[b]\n\ti=[i]\n\tr=[r]\n");
    ASSERT_NE(config, "");

    using namespace std::string_literals;
    static const std::string patterns[] = {
        "\033Bx"s,  "\033B\033y"s,   "\033\033xy"s, "\033by"s, "a\033Bb\033Bc\033Id\n"s,
        "\033B\n"s, "\033R\033\0z"s, "\033"s,       "\033I"s,
    };
    for (const std::string &pattern : patterns) {
        for (size_t cut = 0; cut <= pattern.size(); cut++) {
            std::string filler(BLOCKSIZE - cut, 'a');
            std::string whole = Filterbytes(filler + pattern, config);
            std::string alone = Filterbytes(pattern, config);
            EXPECT_EQ(whole, filler + alone) << "cut " << cut;
        }
    }
    unlink(config.c_str());
}

// A random stream over every kind of unit, in runs as words make them: plain bytes, marks of
// each font, and now and then what only the unit decoder takes (a letter that is no font
// letter, ESC among them; a marked ESC; a lone ESC).
static std::string Randomunits(unsigned seed, size_t size)
{
    std::mt19937 rng(seed);
    static const char plain[] = "ab \n", fonts[] = "BIR", odd[] = "\033bx\n";
    std::string s;
    while (s.size() < size) {
        unsigned kind = rng() % 32, len = 1 + rng() % 24;
        for (unsigned i = 0; i < len; i++) {
            if (kind < 14) {
                s += plain[rng() % 4];
            } else if (kind < 30) {
                s += '\033';
                s += fonts[kind % 3];
                s += plain[rng() % 4];
            } else if (kind == 30) {
                s += '\033';
                s += odd[rng() % 4];
                s += odd[rng() % 4];
            } else {
                s += (char)(rng() % 2 != 0 ? '\033' : 'B');
            }
        }
    }
    return s;
}

// The window decoder writes what the unit decoder writes, messages and all, on every kind of
// window: at every font, at the edges of windows and blocks, and on devices with a string
// missing, one that fills the copy of a short string and one too long for it.
TEST(GlyphmapStream, TheWindowDecoderWritesWhatTheUnitDecoderWrites)
{
    if (!Windowdecoder()) GTEST_SKIP() << "this processor does not run the window decoder";
    std::string config = Tempfile("long\n\tb=[bold font, at length]\n\tr=[r]\n"
                                  "sixteen\n\tb=<sixteen  bytes>\n\ti=[i]\n"
                                  "tty\n\tb=[b]\n\ti=[i]\n\tr=[r]\n");
    ASSERT_NE(config, "");
    for (const char *device : {"tty", "sixteen", "long"}) {
        for (unsigned seed = 1; seed <= 12; seed++) {
            std::string input = Randomunits(seed, seed % 3 == 0 ? 2 * BLOCKSIZE + 5 : 9000);
            EXPECT_EQ(Filterbytes(input, config, device), Filterbytes(input, config, device, false))
                << device << " seed " << seed;
        }
    }
    unlink(config.c_str());
}
