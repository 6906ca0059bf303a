// Unit test of the reading loop on an input that fails while it is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "morl/morl.h"

// A run on standard input, with the library files of dir; it ends the process.
static void Runonstdin(const char *dir)
{
    setenv("MORLLIB", dir, 1);
    setenv("TERM", "dumb", 1);
    Morl *m = (Morl *)calloc(1, sizeof(Morl));
    Morlinit(m, "morl", fopen(".", "r"), stdout, stderr);
    char command[] = "morl";
    char *argv[] = {command, nullptr};
    Morlexit(m, Morlmain(m, 1, argv));
}

// A directory opened as standard input fails on the first read, as a broken device would:
// the run reports it and ends with 1 instead of passing it for an empty document.
TEST(ReadingDeathTest, AnInputThatFailsToReadIsReportedWithStatusOne)
{
    const char *tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr ? tmp : P_tmpdir) + "/morllib.XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    for (const char *name : {"/dumb.dev", "/common"}) {
        FILE *f = fopen((dir + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(".\\\" empty\n", f);
        fclose(f);
    }
    EXPECT_EXIT(Runonstdin(dir.c_str()), testing::ExitedWithCode(1), "^morl: can't read stdin\n$");
    unlink((dir + "/dumb.dev").c_str());
    unlink((dir + "/common").c_str());
    rmdir(dir.c_str());
}
