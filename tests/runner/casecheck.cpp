// The black-box case runner: runs the built programs on the cases of a case file and
// compares standard output, standard error and exit status byte for byte.
//
// A case file is a list of cases. Lines before the first "case" give defaults for every
// case of the file (prog, env, file). Directives:
//
//   case <claim>          starts a case, named by what it shows
//   prog <name>           the program to run, from the --bin directory
//   args <words>          its arguments; "..." keeps blanks, "" is an empty argument
//   env NAME=value        an environment variable (the environment is otherwise empty)
//   file <path>           a file in the case's own directory; content lines follow
//   stdin                 standard input; content lines follow (else /dev/null)
//   stdout / stderr       the expected stream; content lines follow (none: empty)
//   stdout-to <path>      send standard output to path (such as /dev/full) and compare nothing
//   status <n>            the expected exit status (default 0); "status signal <n>" for a signal
//   skip <reason>         the case is not run, and the reason is shown
//
// Content lines: "| text" is text and a newline, "~ text" is text without a newline (the
// one blank after the mark is dropped). In content, args and env, these tokens stand for
// bytes: <BS> <ESC> <FF> <NUL> <TAB> <CR> <NL> <LT> <GT> <xHH>; <LIB> is the shipped
// library directory; <*N:text> is text repeated N times, where <I> is the repetition's
// number from 0 and <I2> a two-letter name for it (aa, ab, ...). Anything else in angle
// brackets is itself. Lines starting with '#' and blank lines between directives are
// comments.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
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
    std::string out;
    std::string err;
    std::string stdoutto;
    bool signaled = false;
    int status = 0;
    std::string skip;
};

std::string Libdir;
std::string Bindir;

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
    for (size_t i = 0; i < w.size(); i = w.find('\n', i) + 1) {
        printf("    | %s\n", w.substr(i, w.find('\n', i) - i).c_str());
        if (w.find('\n', i) == std::string::npos) break;
    }
    printf("    --- got ---\n");
    for (size_t i = 0; i < g.size(); i = g.find('\n', i) + 1) {
        printf("    | %s\n", g.substr(i, g.find('\n', i) - i).c_str());
        if (g.find('\n', i) == std::string::npos) break;
    }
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

void Removetree(const std::string &dir)
{
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "casecheck: cannot remove %s\n", dir.c_str());
}

// Runs one case; returns true when it passes.
bool Runcase(const Case &c, const std::string &casefile)
{
    char tmpl[] = "/tmp/casecheck.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("casecheck: mkdtemp");
        return false;
    }
    std::string dir = tmpl;
    for (auto &f : c.files)
        if (!Writefile(dir + "/" + f.path, f.content)) {
            printf("    cannot write fixture %s\n", f.path.c_str());
            Removetree(dir);
            return false;
        }
    std::string inpath = dir + "/.stdin", outpath = dir + "/.stdout", errpath = dir + "/.stderr";
    Writefile(inpath, c.in);
    std::string prog = Bindir + "/" + c.prog;

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(125);
        int in = open(c.hasstdin ? inpath.c_str() : "/dev/null", O_RDONLY);
        const char *op = c.stdoutto.empty() ? outpath.c_str() : c.stdoutto.c_str();
        int out = open(op, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(125);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        signal(SIGPIPE, SIG_DFL);
        std::vector<char *> argv, envp;
        argv.push_back(const_cast<char *>(c.prog.c_str()));
        for (auto &a : c.args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (auto &e : c.env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        execve(prog.c_str(), argv.data(), envp.data());
        _exit(126);
    }
    int wstatus = 0;
    bool timedout = true;
    for (int tick = 0; tick < 600; tick++) { // 30 seconds
        pid_t r = waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) {
            timedout = false;
            break;
        }
        usleep(50000);
    }
    if (timedout) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    std::string out, err;
    Readfile(outpath, out);
    Readfile(errpath, err);
    Removetree(dir);

    bool ok = true;
    auto fail = [&]() {
        if (ok) printf("FAIL %s (%s:%d)\n", c.name.c_str(), casefile.c_str(), c.line);
        ok = false;
    };
    if (timedout) {
        fail();
        printf("    the program did not end within 30 seconds\n");
        return false;
    }
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) >= 125) {
        fail();
        printf("    could not run %s\n", prog.c_str());
        return false;
    }
    bool gotsig = WIFSIGNALED(wstatus);
    int gotval = gotsig ? WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
    if (gotsig != c.signaled || gotval != c.status) {
        fail();
        printf("    exit: expected %s %d, got %s %d\n", c.signaled ? "signal" : "status", c.status,
               gotsig ? "signal" : "status", gotval);
    }
    if (c.stdoutto.empty() && out != c.out) {
        fail();
        Showdiff("stdout", c.out, out);
    }
    if (err != c.err) {
        fail();
        Showdiff("stderr", c.err, err);
    }
    return ok;
}

bool Parse(const char *path, std::vector<Case> &cases)
{
    FILE *f = fopen(path, "r");
    if (f == nullptr) {
        fprintf(stderr, "casecheck: cannot open %s: %s\n", path, strerror(errno));
        return false;
    }
    Case defaults;
    Case *cur = &defaults;
    std::string *content = nullptr;
    bool incase = false;
    char buf[1 << 16];
    int lineno = 0;
    bool good = true;
    while (fgets(buf, sizeof buf, f) != nullptr) {
        lineno++;
        std::string line = buf;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && (line[0] == '|' || line[0] == '~')) {
            if (content == nullptr) {
                fprintf(stderr, "%s:%d: content line outside a block\n", path, lineno);
                good = false;
                continue;
            }
            std::string text = line.substr(1);
            if (!text.empty() && text[0] == ' ') text.erase(0, 1);
            *content += Decode(text, -1);
            if (line[0] == '|') *content += '\n';
            continue;
        }
        content = nullptr;
        if (line.empty() || line[0] == '#') continue;
        size_t sp = line.find(' ');
        std::string word = line.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (word == "case") {
            cases.push_back(defaults);
            cur = &cases.back();
            cur->name = rest;
            cur->line = lineno;
            incase = true;
        } else if (word == "prog") {
            cur->prog = rest;
        } else if (word == "args") {
            cur->args = Words(rest);
        } else if (word == "env") {
            cur->env.push_back(Decode(rest, -1));
        } else if (word == "file") {
            // A case's file replaces a default file of the same path.
            Filespec *fs = nullptr;
            for (auto &x : cur->files)
                if (x.path == rest) fs = &x;
            if (fs == nullptr) {
                cur->files.push_back({rest, ""});
                fs = &cur->files.back();
            }
            fs->content.clear();
            content = &fs->content;
        } else if (word == "stdin") {
            cur->hasstdin = true;
            cur->in.clear();
            content = &cur->in;
        } else if (word == "stdout" && incase) {
            content = &cur->out;
        } else if (word == "stderr" && incase) {
            content = &cur->err;
        } else if (word == "stdout-to") {
            cur->stdoutto = rest;
        } else if (word == "status") {
            if (Startswith(rest, "signal ")) {
                cur->signaled = true;
                cur->status = atoi(rest.c_str() + 7);
            } else {
                cur->status = atoi(rest.c_str());
            }
        } else if (word == "skip") {
            cur->skip = rest.empty() ? "no reason given" : rest;
        } else {
            fprintf(stderr, "%s:%d: unknown directive '%s'\n", path, lineno, word.c_str());
            good = false;
        }
    }
    fclose(f);
    return good;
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
        else
            files.push_back(argv[i]);
    }
    if (Bindir.empty() || files.empty()) {
        fprintf(stderr, "usage: casecheck --bin DIR [--lib DIR] FILE.cases ...\n");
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
    int passed = 0, failed = 0, skipped = 0;
    for (const char *path : files) {
        std::vector<Case> cases;
        if (!Parse(path, cases)) {
            failed++;
            continue;
        }
        for (auto &c : cases) {
            if (!c.skip.empty()) {
                printf("skip %s: %s\n", c.name.c_str(), c.skip.c_str());
                skipped++;
                continue;
            }
            if (c.prog.empty()) {
                printf("FAIL %s (%s:%d)\n    no prog given\n", c.name.c_str(), path, c.line);
                failed++;
                continue;
            }
            if (Runcase(c, path)) {
                printf("ok   %s\n", c.name.c_str());
                passed++;
            } else {
                failed++;
            }
        }
    }
    printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    return failed == 0 ? 0 : 1;
}
