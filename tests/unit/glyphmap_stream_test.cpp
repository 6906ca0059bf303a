// Unit test of the font filter on streams read a block at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "glyphmap/glyphmap.h"
#include "tests/unit/filterrun.h"

// Runs the filter with the configuration file config; returns "out|err|status".
static std::string Filterbytes(const std::string &input, const std::string &config)
{
    Filterstreams s(input);
    Glyphmap *g = (Glyphmap *)calloc(1, sizeof(Glyphmap));
    Glyphmapinit(g, "glyphmap", s.in, s.out, s.err);
    char command[] = "glyphmap", opt[] = "-c";
    char *argv[] = {command, opt, (char *)config.c_str(), nullptr};
    int status = Glyphmaprun(g, 3, argv);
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
