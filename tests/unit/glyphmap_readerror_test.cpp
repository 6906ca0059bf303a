// Unit test of the font filter on an input that fails while it is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "glyphmap/glyphmap.h"
#include "tests/unit/filterrun.h"

// A directory opened as a stream fails on the first read, as a broken device would.
TEST(GlyphmapRun, AnInputThatFailsToReadIsReportedWithStatusOne)
{
    std::string path = Tempfile("tty\n\tb=[b]\n\tr=[r]\n");
    ASSERT_NE(path, "");

    FILE *in = fopen(".", "r");
    ASSERT_NE(in, nullptr);
    char *out, *err;
    size_t outlen, errlen;
    FILE *o = open_memstream(&out, &outlen);
    FILE *e = open_memstream(&err, &errlen);
    Glyphmap g;
    Glyphmapinit(&g, "bin/glyphmap", in, o, e);
    char command[] = "bin/glyphmap", opt[] = "-c";
    char *argv[] = {command, opt, path.data(), nullptr};
    EXPECT_EQ(Glyphmaprun(&g, 3, argv), 1);
    fclose(in);
    fclose(o);
    fclose(e);
    EXPECT_STREQ(err, "glyphmap: can't read standard input\n");
    free(out);
    free(err);
    unlink(path.c_str());
}
