// The reading loop's lines: a block of the stream at a time, each line as a 256-byte fgets
// with its newline cut would give it, and a line of a pipe taken as soon as it is there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "morl/morl.h"

namespace
{

// The lines of stream as the reading loop read them before it read by blocks.
std::vector<std::string> Bylines(FILE *stream)
{
    std::vector<std::string> lines;
    char line[LINESIZE];
    while (fgets(line, sizeof line, stream)) {
        char *nl = strchr(line, '\n');
        if (nl) *nl = '\0';
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Byblocks(FILE *stream)
{
    Morl *m = (Morl *)calloc(1, sizeof(Morl));
    Morlinit(m, "morl", stream, stdout, stderr);
    m->run.instream = stream;
    std::vector<std::string> lines;
    while (Readline(&m->run))
        lines.push_back(m->run.inputline);
    EXPECT_FALSE(Inputfailed(&m->run));
    Morlrelease(m);
    free(m);
    return lines;
}

// Bytes with short and long lines, runs of NULs and a last line without a newline, about
// three blocks of them, so that lines and pieces straddle the ends of blocks.
std::string Mixedinput(unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < 3 * INBLOCK) {
        size_t len = gen() % 4 == 0 ? gen() % 700 : gen() % 80;
        for (size_t i = 0; i < len; i++) {
            unsigned r = gen() % 64;
            s += r == 0 ? '\0' : (char)('a' + r % 26);
        }
        s += '\n';
    }
    s += "last";
    return s;
}

TEST(Readline, GivesTheLinesOfAFileAndOfAStreamInMemoryAsFgetsDid)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        std::string input = Mixedinput(seed);
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        fwrite(input.data(), 1, input.size(), f);
        rewind(f);
        std::vector<std::string> want = Bylines(f);
        rewind(f);
        EXPECT_EQ(Byblocks(f), want) << "file, seed " << seed;
        fclose(f);
        // A stream without a descriptor is read through stdio.
        FILE *mem = fmemopen(input.data(), input.size(), "r");
        ASSERT_NE(mem, nullptr);
        EXPECT_EQ(Byblocks(mem), want) << "memory, seed " << seed;
        fclose(mem);
    }
}

// The run's standard input is a pipe that is kept open: the .tm line it was handed must
// have been formatted (its message written) before anything more is written or the pipe is
// closed. A reader that waited to fill a block would hang here until the poll gave up.
TEST(Readline, TakesALineOfAPipeAsSoonAsItIsThere)
{
    int in[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    std::string lib =
        std::string(getenv("TMPDIR") ? getenv("TMPDIR") : P_tmpdir) + "/morlpipe.XXXXXX";
    ASSERT_NE(mkdtemp(lib.data()), nullptr);
    for (const char *name : {"/dumb.dev", "/common"})
        fclose(fopen((lib + name).c_str(), "w"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(in[1]);
        close(err[0]);
        setenv("MORLLIB", lib.c_str(), 1);
        setenv("TERM", "dumb", 1);
        Morl *m = (Morl *)calloc(1, sizeof(Morl));
        Morlinit(m, "morl", fdopen(in[0], "r"), fopen("/dev/null", "w"), fdopen(err[1], "w"));
        setvbuf(m->run.err, nullptr, _IONBF, 0);
        char command[] = "morl";
        char *argv[] = {command, nullptr};
        Morlexit(m, Morlmain(m, 1, argv));
    }
    close(in[0]);
    close(err[1]);
    const char line[] = ".tm here\n";
    ASSERT_EQ(write(in[1], line, sizeof line - 1), (ssize_t)(sizeof line - 1));
    pollfd p = {err[0], POLLIN, 0};
    std::string got;
    while (got.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
        char buf[256];
        ssize_t n = read(err[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    EXPECT_EQ(got, "morl: (stdin, 1) here\n");
    close(in[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(err[0]);
    unlink((lib + "/dumb.dev").c_str());
    unlink((lib + "/common").c_str());
    rmdir(lib.c_str());
}

} // namespace
