// The black-box case runner: runs the built programs on the cases of a case file and
// compares standard output, standard error and exit status byte for byte.
//
// A case file is a list of cases. Lines before the first "case" give defaults for every
// case of the file (any directive but case, stdout and stderr). Directives:
//
//   case <claim>          starts a case, named by what it shows
//   prog <name>           the program to run, from the --bin directory
//   args <words>          its arguments; "..." keeps blanks, "" is an empty argument
//   env NAME=value        an environment variable (the environment is otherwise empty, but
//                         for the sanitizers' settings under --sanitized)
//   file <path>           a file in the case's own directory; content lines follow
//   stdin                 standard input; content lines follow (else /dev/null)
//   stdin-repeat <n> <text>  standard input (after the stdin lines, if any) goes on with text
//                         repeated to n bytes in all, n with an optional K, M or G (1024,
//                         1024², 1024³); "endless" for no end. It comes through a pipe, so
//                         nothing of it is stored
//   stdout / stderr       the expected stream; content lines follow (none: empty)
//   stdout-to <path>      send standard output to path (such as /dev/full) and compare nothing
//   stdout-head <n>       standard output is a pipe that is closed once n bytes were read
//                         from it (0: before the program starts); stdout holds what was read
//   sigpipe ignore        the program starts with SIGPIPE ignored, as some callers leave it
//   status <n>            the expected exit status (default 0); "status signal <n>" for a signal
//   time <seconds>        the bound of CPU time (default 30); the bound of real time is the
//                         larger of 30 seconds and twice it
//   memory <MB>           the bound of the address space (default 2048); a program that
//                         needs more fails to allocate it. Not set under --sanitized: the
//                         sanitizers' shadow memory needs terabytes of address space
//   skip <reason>         the case is not run, and the reason is shown
//
// Content lines: "| text" is text and a newline, "~ text" is text without a newline (the
// one blank after the mark is dropped). In content, args, env and stdin-repeat, these
// tokens stand for bytes: <BS> <ESC> <FF> <NUL> <TAB> <CR> <NL> <LT> <GT> <xHH>; <LIB> is the
// shipped library directory; <*N:text> is text repeated N times, where <I> is the
// repetition's number from 0 and <I2> a two-letter name for it (aa, ab, ...). Anything else
// in angle brackets is itself. Lines starting with '#' and blank lines between directives
// are comments.
//
// Usage: casecheck --bin DIR [--lib DIR] [--only TEXT] [--sanitized] FILE.cases ...
// --only runs just the cases whose claim contains TEXT. The cases' directories are made
// under TMPDIR (else /tmp) and removed after each case.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

struct Filespec {
    std::string path;
    std::string content;
};

struct Case {
    std::string name;
    int line = 0;
    std::string prog;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<Filespec> files;
    bool hasstdin = false;
    std::string in;
    std::string repeatunit; // stdin-repeat: the text, empty when there is none
    long long repeatbytes = 0;
    bool endless = false;
    std::string out;
    std::string err;
    std::string stdoutto;
    long head = -1; // stdout-head, else -1
    bool ignorepipe = false;
    bool signaled = false;
    int status = 0;
    long cpulimit = 30;   // seconds
    long memlimit = 2048; // megabytes
    std::string skip;
};

std::string Libdir;
std::string Bindir;
std::string Only;
bool Sanitized;

bool Startswith(const std::string &s, const char *p)
{
    return s.compare(0, strlen(p), p) == 0;
}

int Hexval(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Finds the '>' that closes the '<' at open, counting nested brackets.
size_t Closing(const std::string &s, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < s.size(); i++) {
        if (s[i] == '<') depth++;
        if (s[i] == '>' && --depth == 0) return i;
    }
    return std::string::npos;
}

std::string Decode(const std::string &s, long iter);

// Decodes one token starting at s[i] == '<'; returns false when it is no token.
bool Token(const std::string &s, size_t &i, long iter, std::string &out)
{
    static const struct {
        const char *name;
        char byte;
    } names[] = {{"<BS>", 8},  {"<ESC>", 27}, {"<FF>", 12},  {"<NUL>", 0}, {"<TAB>", 9},
                 {"<CR>", 13}, {"<NL>", 10},  {"<LT>", '<'}, {"<GT>", '>'}};
    for (auto &n : names) {
        size_t len = strlen(n.name);
        if (s.compare(i, len, n.name) == 0) {
            out += n.byte;
            i += len;
            return true;
        }
    }
    if (s.compare(i, 5, "<LIB>") == 0) {
        out += Libdir;
        i += 5;
        return true;
    }
    if (iter >= 0 && s.compare(i, 3, "<I>") == 0) {
        out += std::to_string(iter);
        i += 3;
        return true;
    }
    if (iter >= 0 && s.compare(i, 4, "<I2>") == 0) {
        out += (char)('a' + iter / 26 % 26);
        out += (char)('a' + iter % 26);
        i += 4;
        return true;
    }
    if (i + 5 <= s.size() && s[i + 1] == 'x' && s[i + 4] == '>' && Hexval(s[i + 2]) >= 0 &&
        Hexval(s[i + 3]) >= 0) {
        out += (char)(Hexval(s[i + 2]) * 16 + Hexval(s[i + 3]));
        i += 5;
        return true;
    }
    if (s.compare(i, 2, "<*") == 0) {
        size_t colon = s.find(':', i);
        size_t close = Closing(s, i);
        if (colon == std::string::npos || close == std::string::npos || colon > close) return false;
        long n = strtol(s.substr(i + 2, colon - i - 2).c_str(), nullptr, 10);
        std::string body = s.substr(colon + 1, close - colon - 1);
        for (long k = 0; k < n; k++)
            out += Decode(body, k);
        i = close + 1;
        return true;
    }
    return false;
}

std::string Decode(const std::string &s, long iter)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '<' && Token(s, i, iter, out)) continue;
        out += s[i++];
    }
    return out;
}

// Splits an args line into words; "..." groups, "" is an empty word.
std::vector<std::string> Words(const std::string &s)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            i++;
        if (i >= s.size()) break;
        std::string w;
        while (i < s.size() && s[i] != ' ') {
            if (s[i] == '"') {
                size_t end = s.find('"', i + 1);
                if (end == std::string::npos) end = s.size();
                w += s.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                w += s[i++];
            }
        }
        words.push_back(Decode(w, -1));
    }
    return words;
}

// Shows bytes with control bytes made visible, one output line per input line.
std::string Visible(const std::string &s)
{
    std::string v;
    for (unsigned char c : s) {
        switch (c) {
        case 8: v += "<BS>"; break;
        case 27: v += "<ESC>"; break;
        case 12: v += "<FF>"; break;
        case 0: v += "<NUL>"; break;
        case 9: v += "<TAB>"; break;
        case 13: v += "<CR>"; break;
        case '\n': v += "$\n"; break;
        default:
            if (c < 32 || c >= 127) {
                char buf[8];
                snprintf(buf, sizeof buf, "<x%02X>", c);
                v += buf;
            } else {
                v += (char)c;
            }
        }
    }
    if (!s.empty() && s.back() != '\n') v += "  (no newline at end)\n";
    return v;
}

// Prints made-visible lines, each cut short after 200 characters (a huge stream may be one
// line).
void Showlines(const std::string &v)
{
    for (size_t i = 0; i < v.size();) {
        size_t nl = v.find('\n', i);
        size_t end = nl == std::string::npos ? v.size() : nl;
        std::string shown = v.substr(i, std::min(end - i, (size_t)200));
        printf("    | %s%s\n", shown.c_str(), end - i > 200 ? " ..." : "");
        if (nl == std::string::npos) break;
        i = nl + 1;
    }
}

// Prints the lines around the first difference of two streams.
void Showdiff(const char *what, const std::string &want, const std::string &got)
{
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        at++;
    long line = 1;
    size_t linestart = 0;
    for (size_t i = 0; i < at; i++)
        if (want[i] == '\n') {
            line++;
            linestart = i + 1;
        }
    printf("    %s differs at byte %zu (line %ld, column %zu); expected %zu bytes, got %zu\n", what,
           at, line, at - linestart + 1, want.size(), got.size());
    // Context: from three lines before the difference, at most 12 lines.
    size_t from = linestart;
    for (int k = 0; k < 3 && from > 0; k++) {
        from--;
        while (from > 0 && want[from - 1] != '\n')
            from--;
    }
    auto part = [&](const std::string &s) {
        if (from >= s.size()) return std::string();
        size_t end = from;
        for (int k = 0; k < 12 && end < s.size(); k++) {
            size_t nl = s.find('\n', end);
            end = nl == std::string::npos ? s.size() : nl + 1;
        }
        return s.substr(from, end - from);
    };
    std::string w = Visible(part(want)), g = Visible(part(got));
    printf("    --- expected (from line %ld) ---\n",
           line - (long)std::count(want.begin() + from, want.begin() + linestart, '\n'));
    Showlines(w);
    printf("    --- got ---\n");
    Showlines(g);
}

bool Readfile(const std::string &path, std::string &data)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buf[65536];
    size_t n;
    data.clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    fclose(f);
    return true;
}

bool Writefile(const std::string &path, const std::string &data)
{
    // Make the parent directories first.
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    fwrite(data.data(), 1, data.size(), f);
    return fclose(f) == 0;
}

int Removeentry(const char *path, const struct stat *, int, struct FTW *)
{
    if (remove(path) != 0) fprintf(stderr, "casecheck: cannot remove %s\n", path);
    return 0;
}

void Removetree(const std::string &dir)
{
    nftw(dir.c_str(), Removeentry, 16, FTW_DEPTH | FTW_PHYS);
}

// A fresh directory for one case under TMPDIR (else /tmp); empty when none could be made.
std::string Makecasedir()
{
    const char *tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/casecheck.XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        perror("casecheck: mkdtemp");
        return "";
    }
    return name.data();
}

// Writes the case's files into its directory; false after saying which one failed.
bool Makefixtures(const Case &c, const std::string &dir)
{
    for (auto &f : c.files)
        if (!Writefile(dir + "/" + f.path, f.content)) {
            printf("    cannot write fixture %s\n", f.path.c_str());
            return false;
        }
    return Writefile(dir + "/.stdin", c.in);
}

// The writing end of standard input when it is generated: the stdin lines, then the
// repeated text. It ends early, quietly, when the program no longer reads.
[[noreturn]] void Feed(const Case &c, int fd)
{
    signal(SIGPIPE, SIG_IGN);
    auto put = [fd](const char *p, size_t n) {
        while (n > 0) {
            ssize_t w = write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) _exit(0);
            p += w;
            n -= (size_t)w;
        }
    };
    put(c.in.data(), c.in.size());
    std::string block;
    while (block.size() < 65536)
        block += c.repeatunit;
    for (long long left = c.repeatbytes; c.endless || left > 0;) {
        size_t n = c.endless || left >= (long long)block.size() ? block.size() : (size_t)left;
        put(block.data(), n);
        left -= (long long)n;
    }
    _exit(0);
}

// The child's side: its directory, streams, bounds and signal disposition, then the
// program. Exits with 125 when the streams cannot be set up, 126 when the program does not
// start.
[[noreturn]] void Startprogram(const Case &c, const std::string &dir, int infd, int outfd)
{
    std::string errpath = dir + "/.stderr";
    if (chdir(dir.c_str()) != 0) _exit(125);
    if (infd < 0) infd = open(c.hasstdin ? ".stdin" : "/dev/null", O_RDONLY);
    if (outfd < 0) {
        const char *op = c.stdoutto.empty() ? ".stdout" : c.stdoutto.c_str();
        outfd = open(op, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    int errfd = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (infd < 0 || outfd < 0 || errfd < 0) _exit(125);
    if (dup2(infd, 0) < 0 || dup2(outfd, 1) < 0 || dup2(errfd, 2) < 0) _exit(125);

    struct rlimit cpu = {(rlim_t)c.cpulimit, (rlim_t)c.cpulimit + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    if (!Sanitized) {
        rlim_t bytes = (rlim_t)c.memlimit << 20;
        struct rlimit as = {bytes, bytes};
        setrlimit(RLIMIT_AS, &as);
    }
    signal(SIGPIPE, c.ignorepipe ? SIG_IGN : SIG_DFL);

    std::vector<char *> argv, envp;
    argv.push_back(const_cast<char *>(c.prog.c_str()));
    for (auto &a : c.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (auto &e : c.env)
        envp.push_back(const_cast<char *>(e.c_str()));
    // The sanitizers' settings of the runner's own environment (such as detect_leaks=0)
    // reach the programs they are built into.
    std::vector<std::string> kept;
    kept.reserve(3);
    if (Sanitized)
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (getenv(name)) {
                kept.push_back(std::string(name) + "=" + getenv(name));
                envp.push_back(const_cast<char *>(kept.back().c_str()));
            }
    envp.push_back(nullptr);
    std::string prog = Bindir + "/" + c.prog;
    execve(prog.c_str(), argv.data(), envp.data());
    _exit(126);
}

// What a run came to.
struct Outcome {
    int wstatus = 0;
    bool timedout = false;
    double cputime = 0; // seconds, user and system
    std::string out, err;
};

double Now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Reads what the pipe holds, at most up to want bytes in all; false once it is to be closed
// (it ended, or want bytes were read).
bool Readpipe(int fd, std::string &out, long want)
{
    char buf[65536];
    size_t room = (size_t)want - out.size();
    ssize_t n = read(fd, buf, std::min(room, sizeof buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n > 0) out.append(buf, (size_t)n);
    return n > 0 && (long)out.size() < want;
}

// Waits for the program within the bound of real time, reading its standard output when
// that is a pipe (outfd >= 0), and kills it when the bound has passed.
void Waitprogram(const Case &c, pid_t pid, int outfd, Outcome &o)
{
    int pidfd = -1;
#ifdef SYS_pidfd_open
    pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
#endif
    double deadline = Now() + (double)std::max(30L, 2 * c.cpulimit);
    struct rusage ru;
    for (;;) {
        struct pollfd fds[2];
        int nfds = 0;
        if (pidfd >= 0) fds[nfds++] = {pidfd, POLLIN, 0};
        if (outfd >= 0) fds[nfds++] = {outfd, POLLIN, 0};
        // Without a process descriptor the program's end is looked for every 10 ms.
        int wait = pidfd >= 0 ? 1000 : 10;
        poll(fds, (nfds_t)nfds, wait);
        if (outfd >= 0 && !Readpipe(outfd, o.out, c.head)) {
            close(outfd);
            outfd = -1;
        }
        if (wait4(pid, &o.wstatus, WNOHANG, &ru) == pid) break;
        if (Now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &o.wstatus, 0, &ru);
            o.timedout = true;
            break;
        }
    }
    // What the program wrote before it ended is still in the pipe.
    while (outfd >= 0 && Readpipe(outfd, o.out, c.head))
        ;
    if (outfd >= 0) close(outfd);
    if (pidfd >= 0) close(pidfd);
    o.cputime = (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs the program of the case in dir: the feeder of a generated standard input, the pipe
// of a standard output read in part, the program itself. False when it could not start.
bool Runprogram(const Case &c, const std::string &dir, Outcome &o)
{
    int infd = -1, outfd = -1;
    pid_t feeder = -1;
    if (!c.repeatunit.empty()) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) return false;
        feeder = fork();
        if (feeder == 0) {
            close(p[0]);
            Feed(c, p[1]);
        }
        close(p[1]);
        infd = p[0];
    }
    int outpipe[2] = {-1, -1};
    if (c.head >= 0 && pipe2(outpipe, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) Startprogram(c, dir, infd, outpipe[1]);
    if (infd >= 0) close(infd);
    if (outpipe[1] >= 0) close(outpipe[1]);
    outfd = outpipe[0];
    // Closed at once, the pipe has no reader before the program's first write.
    if (c.head == 0) {
        close(outfd);
        outfd = -1;
    }
    Waitprogram(c, pid, outfd, o);
    if (feeder > 0) {
        kill(feeder, SIGKILL);
        waitpid(feeder, nullptr, 0);
    }
    if (c.head < 0 && c.stdoutto.empty()) Readfile(dir + "/.stdout", o.out);
    Readfile(dir + "/.stderr", o.err);
    return pid > 0;
}

// Compares the outcome with the case's expectations; true when all hold.
bool Checkoutcome(const Case &c, const Outcome &o, const std::string &casefile)
{
    bool ok = true;
    auto fail = [&]() {
        if (ok) printf("FAIL %s (%s:%d)\n", c.name.c_str(), casefile.c_str(), c.line);
        ok = false;
    };
    if (o.timedout) {
        fail();
        printf("    the program did not end within %ld seconds\n", std::max(30L, 2 * c.cpulimit));
        return false;
    }
    if (WIFEXITED(o.wstatus) && WEXITSTATUS(o.wstatus) >= 125) {
        fail();
        printf("    could not run %s/%s\n", Bindir.c_str(), c.prog.c_str());
        return false;
    }
    bool gotsig = WIFSIGNALED(o.wstatus);
    int gotval = gotsig ? WTERMSIG(o.wstatus) : WEXITSTATUS(o.wstatus);
    // SIGXCPU comes at the bound of CPU time, SIGKILL a second after it.
    bool cpuout = gotsig && (gotval == SIGXCPU || (gotval == SIGKILL && o.cputime >= c.cpulimit));
    if (cpuout && !(c.signaled && c.status == gotval)) {
        fail();
        printf("    the program used more than its %ld seconds of CPU time\n", c.cpulimit);
        return false;
    }
    if (gotsig != c.signaled || gotval != c.status) {
        fail();
        printf("    exit: expected %s %d, got %s %d\n", c.signaled ? "signal" : "status", c.status,
               gotsig ? "signal" : "status", gotval);
    }
    if ((c.stdoutto.empty() || c.head >= 0) && o.out != c.out) {
        fail();
        Showdiff("stdout", c.out, o.out);
    }
    if (o.err != c.err) {
        fail();
        Showdiff("stderr", c.err, o.err);
    }
    return ok;
}

// Runs one case; returns true when it passes.
bool Runcase(const Case &c, const std::string &casefile)
{
    std::string dir = Makecasedir();
    if (dir.empty()) return false;
    Outcome o;
    bool ran = Makefixtures(c, dir) && Runprogram(c, dir, o);
    Removetree(dir);
    if (!ran) {
        printf("FAIL %s (%s:%d)\n    could not set up the run\n", c.name.c_str(), casefile.c_str(),
               c.line);
        return false;
    }
    return Checkoutcome(c, o, casefile);
}

// The reading of one case file.
struct Parser {
    const char *path;
    int lineno = 0;
    std::vector<Case> &cases;
    Case defaults;
    Case *cur = &defaults;
    std::string *content = nullptr; // the block that content lines go to, if any
    bool good = true;
    Parser(const char *p, std::vector<Case> &c) : path(p), cases(c) {}
    void Error(const char *what, const std::string &word)
    {
        fprintf(stderr, "%s:%d: %s '%s'\n", path, lineno, what, word.c_str());
        good = false;
    }
};

// A count of bytes: digits with an optional K, M or G; -1 when it is none.
long long Bytecount(const std::string &s)
{
    char *end;
    long long n = strtoll(s.c_str(), &end, 10);
    if (end == s.c_str() || n < 0) return -1;
    std::string unit = end;
    int shift = unit == "" ? 0 : unit == "K" ? 10 : unit == "M" ? 20 : unit == "G" ? 30 : -1;
    return shift < 0 ? -1 : n << shift;
}

// A content line: its text goes to the open block.
void Contentline(Parser &p, const std::string &line)
{
    if (p.content == nullptr) {
        p.Error("content line outside a block:", line.substr(0, 20));
        return;
    }
    std::string text = line.substr(1);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    *p.content += Decode(text, -1);
    if (line[0] == '|') *p.content += '\n';
}

// A case's file replaces a default file of the same path; its content lines follow.
void Fileblock(Parser &p, const std::string &path)
{
    Filespec *fs = nullptr;
    for (auto &x : p.cur->files)
        if (x.path == path) fs = &x;
    if (fs == nullptr) {
        p.cur->files.push_back({path, ""});
        fs = &p.cur->files.back();
    }
    fs->content.clear();
    p.content = &fs->content;
}

// stdin-repeat <n> <text>.
void Repeatline(Parser &p, const std::string &rest)
{
    size_t sp = rest.find(' ');
    std::string count = rest.substr(0, sp);
    Case *c = p.cur;
    c->repeatunit = sp == std::string::npos ? "" : Decode(rest.substr(sp + 1), -1);
    c->endless = count == "endless";
    c->repeatbytes = c->endless ? 0 : Bytecount(count);
    if (c->repeatunit.empty() || c->repeatbytes < 0) p.Error("bad stdin-repeat", rest);
}

// A number for a directive; false after the error.
bool Number(Parser &p, const std::string &rest, long &n, long least)
{
    char *end;
    n = strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || *end != '\0' || n < least) {
        p.Error("bad number", rest);
        return false;
    }
    return true;
}

// One directive line.
void Directive(Parser &p, const std::string &word, const std::string &rest)
{
    Case *c = p.cur;
    bool incase = c != &p.defaults;
    long n;
    if (word == "case") {
        p.cases.push_back(p.defaults);
        p.cur = &p.cases.back();
        p.cur->name = rest;
        p.cur->line = p.lineno;
    } else if (word == "prog") {
        c->prog = rest;
    } else if (word == "args") {
        c->args = Words(rest);
    } else if (word == "env") {
        c->env.push_back(Decode(rest, -1));
    } else if (word == "file") {
        Fileblock(p, rest);
    } else if (word == "stdin") {
        c->hasstdin = true;
        c->in.clear();
        p.content = &c->in;
    } else if (word == "stdin-repeat") {
        Repeatline(p, rest);
    } else if (word == "stdout" && incase) {
        p.content = &c->out;
    } else if (word == "stderr" && incase) {
        p.content = &c->err;
    } else if (word == "stdout-to") {
        c->stdoutto = rest;
    } else if (word == "stdout-head") {
        if (Number(p, rest, n, 0)) c->head = n;
    } else if (word == "sigpipe" && rest == "ignore") {
        c->ignorepipe = true;
    } else if (word == "status") {
        if (Startswith(rest, "signal ")) {
            c->signaled = true;
            c->status = atoi(rest.c_str() + 7);
        } else {
            c->status = atoi(rest.c_str());
        }
    } else if (word == "time") {
        if (Number(p, rest, n, 1)) c->cpulimit = n;
    } else if (word == "memory") {
        if (Number(p, rest, n, 1)) c->memlimit = n;
    } else if (word == "skip") {
        c->skip = rest.empty() ? "no reason given" : rest;
    } else {
        p.Error("unknown directive", word);
    }
}

bool Parse(const char *path, std::vector<Case> &cases)
{
    FILE *f = fopen(path, "r");
    if (f == nullptr) {
        fprintf(stderr, "casecheck: cannot open %s: %s\n", path, strerror(errno));
        return false;
    }
    Parser p(path, cases);
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t len;
    while ((len = getline(&buf, &cap, f)) >= 0) {
        p.lineno++;
        std::string line(buf, (size_t)len);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && (line[0] == '|' || line[0] == '~')) {
            Contentline(p, line);
            continue;
        }
        p.content = nullptr;
        if (line.empty() || line[0] == '#') continue;
        size_t sp = line.find(' ');
        Directive(p, line.substr(0, sp), sp == std::string::npos ? "" : line.substr(sp + 1));
    }
    free(buf);
    fclose(f);
    return p.good;
}

struct Tally {
    int passed = 0, failed = 0, skipped = 0;
};

// Runs the cases of one file that --only selects.
void Runfile(const char *path, Tally &t)
{
    std::vector<Case> cases;
    if (!Parse(path, cases)) {
        t.failed++;
        return;
    }
    for (auto &c : cases) {
        if (!Only.empty() && c.name.find(Only) == std::string::npos) continue;
        if (!c.skip.empty()) {
            printf("skip %s: %s\n", c.name.c_str(), c.skip.c_str());
            t.skipped++;
            continue;
        }
        if (c.prog.empty()) {
            printf("FAIL %s (%s:%d)\n    no prog given\n", c.name.c_str(), path, c.line);
            t.failed++;
            continue;
        }
        if (Runcase(c, path)) {
            printf("ok   %s\n", c.name.c_str());
            t.passed++;
        } else {
            t.failed++;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<const char *> files;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--bin") == 0 && i + 1 < argc)
            Bindir = argv[++i];
        else if (strcmp(argv[i], "--lib") == 0 && i + 1 < argc)
            Libdir = argv[++i];
        else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            Only = argv[++i];
        else if (strcmp(argv[i], "--sanitized") == 0)
            Sanitized = true;
        else
            files.push_back(argv[i]);
    }
    if (Bindir.empty() || files.empty()) {
        fprintf(stderr, "usage: casecheck --bin DIR [--lib DIR] [--only TEXT] [--sanitized] "
                        "FILE.cases ...\n");
        return 2;
    }
    // The programs run in each case's own directory, so the two directories are made absolute.
    for (std::string *dir : {&Bindir, &Libdir}) {
        char *abs = dir->empty() ? nullptr : realpath(dir->c_str(), nullptr);
        if (abs != nullptr) {
            *dir = abs;
            free(abs);
        }
    }
    // Output goes out case by case, so that a case that hangs shows where.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Tally t;
    for (const char *path : files)
        Runfile(path, t);
    printf("%d passed, %d failed, %d skipped\n", t.passed, t.failed, t.skipped);
    if (!Only.empty() && t.passed + t.failed + t.skipped == 0) {
        printf("no case's claim contains '%s'\n", Only.c_str());
        return 1;
    }
    return t.failed == 0 ? 0 : 1;
}
