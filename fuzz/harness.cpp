// What every fuzz target shares: the working folder, the guards around a run and its streams.
#include "fuzz/harness.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string Workdir; // absolute, without a trailing slash
jmp_buf *Escape;     // set while a run is guarded
int Escapestatus;

int Removeentry(const char *path, const struct stat *, int, struct FTW *)
{
    remove(path);
    return 0;
}

void Removeworkdir()
{
    if (!Workdir.empty()) nftw(Workdir.c_str(), Removeentry, 16, FTW_DEPTH | FTW_PHYS);
}

// A fuzzer that ends on a finding or a signal leaves its folder behind; the folder is named
// after the process, so the next fuzzer removes it once that process is gone.
void Removeleftovers(const char *base)
{
    DIR *d = opendir(base);
    if (d == nullptr) return;
    while (struct dirent *e = readdir(d)) {
        int pid;
        char rest;
        if (sscanf(e->d_name, "morlfuzz.%d.%c", &pid, &rest) != 2) continue;
        if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::string path = std::string(base) + "/" + e->d_name;
        nftw(path.c_str(), Removeentry, 16, FTW_DEPTH | FTW_PHYS);
    }
    closedir(d);
}

int Under(const char *path, const std::string &dir)
{
    size_t n = dir.size();
    return !dir.empty() && strncmp(path, dir.c_str(), n) == 0 && (path[n] == '/' || !path[n]);
}

// A name opens when it stays inside the working folder or the shipped library.
int Allowed(const char *path)
{
    for (const char *p = path; (p = strstr(p, "..")) != nullptr; p += 2) {
        int starts = p == path || p[-1] == '/';
        int ends = p[2] == '\0' || p[2] == '/';
        if (starts && ends) return 0;
    }
    if (path[0] != '/') return 1;
    return Under(path, Workdir) || Under(path, MORL_FUZZ_LIBDIR);
}

struct Sink {
    long written;
    long failafter;
    std::string *kept;
};

ssize_t Sinkwrite(void *cookie, const char *data, size_t size)
{
    Sink *s = (Sink *)cookie;
    if (s->failafter >= 0 && s->written + (long)size > s->failafter) {
        errno = ENOSPC;
        return -1;
    }
    s->written += (long)size;
    if (s->kept) s->kept->append(data, size);
    return (ssize_t)size;
}

int Sinkclose(void *cookie)
{
    free(cookie);
    return 0;
}

struct Source {
    char *data;
    size_t size, at;
};

ssize_t Sourceread(void *cookie, char *buf, size_t size)
{
    Source *s = (Source *)cookie;
    size_t n = s->size - s->at < size ? s->size - s->at : size;
    memcpy(buf, s->data + s->at, n);
    s->at += n;
    return (ssize_t)n;
}

int Sourceclose(void *cookie)
{
    Source *s = (Source *)cookie;
    free(s->data);
    free(s);
    return 0;
}

// The stream read in pieces: its descriptor, its bytes, how far they are read, the piece.
int Piecefd = -1;
std::string Piecedata;
size_t Pieceat, Piece;

} // namespace

// The fuzz targets link with --wrap=fopen, --wrap=exit and --wrap=read: every fopen, exit and
// read of the programs' code comes here first.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" FILE *__real_fopen(const char *path, const char *mode);
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" ssize_t __real_read(int fd, void *buf, size_t count);
extern "C" ssize_t __wrap_read(int fd, void *buf, size_t count);

extern "C" ssize_t __wrap_read(int fd, void *buf, size_t count)
{
    if (fd < 0 || fd != Piecefd) return __real_read(fd, buf, count);
    size_t n = std::min({count, Piece, Piecedata.size() - Pieceat});
    memcpy(buf, Piecedata.data() + Pieceat, n);
    Pieceat += n;
    return (ssize_t)n;
}

// Outside a run the fuzzer itself opens its corpus and findings freely.
extern "C" FILE *__wrap_fopen(const char *path, const char *mode)
{
    if (Escape == nullptr) return __real_fopen(path, mode);
    if (path == nullptr || mode == nullptr || mode[0] != 'r' || !Allowed(path)) {
        errno = ENOENT;
        return nullptr;
    }
    return __real_fopen(path, mode);
}

extern "C" [[noreturn]] void __wrap_exit(int status)
{
    if (Escape != nullptr) {
        jmp_buf *to = Escape;
        Escape = nullptr;
        Escapestatus = status;
        longjmp(*to, 1);
    }
    __real_exit(status);
}

// Every target starts in a working folder of its own.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Enterworkdir();
    return 0;
}

void Enterworkdir()
{
    if (!Workdir.empty()) return;
    // A file is written for every input, so a folder in memory is much faster than one on disk.
    const char *tmp = getenv("TMPDIR");
    struct stat st;
    if (tmp == nullptr || *tmp == '\0')
        tmp = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0
                  ? "/dev/shm"
                  : "/tmp";
    Removeleftovers(tmp);
    std::string tmpl = std::string(tmp) + "/morlfuzz." + std::to_string(getpid()) + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr || chdir(name.data()) != 0) {
        perror("fuzz: working folder");
        abort();
    }
    char *abs = realpath(".", nullptr);
    Workdir = abs ? abs : name.data();
    free(abs);
    atexit(Removeworkdir);
}

void Putfile(const std::string &path, const char *data, size_t size)
{
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    FILE *f = __real_fopen(path.c_str(), "wb");
    if (f == nullptr) {
        perror(path.c_str());
        abort();
    }
    if (size > 0) fwrite(data, 1, size, f);
    if (fclose(f) != 0) abort();
}

void Putfile(const std::string &path, const std::string &data)
{
    Putfile(path, data.data(), data.size());
}

FILE *Sinkstream(long failafter, std::string *kept)
{
    Sink *s = (Sink *)calloc(1, sizeof(Sink));
    s->failafter = failafter;
    s->kept = kept;
    cookie_io_functions_t io = {nullptr, Sinkwrite, nullptr, Sinkclose};
    return fopencookie(s, "w", io);
}

FILE *Sourcestream(const char *data, size_t size)
{
    Source *s = (Source *)calloc(1, sizeof(Source));
    s->data = (char *)malloc(size + 1);
    if (size > 0) memcpy(s->data, data, size);
    s->size = size;
    cookie_io_functions_t io = {Sourceread, nullptr, nullptr, Sourceclose};
    return fopencookie(s, "r", io);
}

FILE *Piecestream(const char *data, size_t size, size_t piece)
{
    // Any descriptor will do: its reads never reach the system.
    Piecefd = open("/dev/null", O_RDONLY);
    Piecedata.assign(data, size);
    Pieceat = 0;
    Piece = piece > 0 ? piece : 1;
    return fdopen(Piecefd, "r");
}

void Endpieces(FILE *f)
{
    Piecefd = -1;
    fclose(f);
}

size_t Piecesize(unsigned n)
{
    static const size_t sizes[16] = {1,   2,   3,   4,   5,    7,    16,   17,
                                     100, 255, 256, 511, 1000, 2047, 2049, 4096};
    return sizes[n % 16];
}

void Samerun(const Filterrun &whole, const Filterrun &pieces)
{
    if (whole.status == pieces.status && whole.out == pieces.out && whole.err == pieces.err) return;
    fprintf(stderr,
            "fuzz: status %d and %d, output of %zu and %zu bytes, messages of %zu and %zu\n",
            whole.status, pieces.status, whole.out.size(), pieces.out.size(), whole.err.size(),
            pieces.err.size());
    abort();
}

std::vector<std::string> Splitparts(const uint8_t *data, size_t size, char separator, size_t limit)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; i++) {
        if ((char)data[i] == separator && parts.size() < limit)
            parts.emplace_back();
        else
            parts.back() += (char)data[i];
    }
    parts.resize(limit);
    return parts;
}

int Guardedrun(int (*body)(void *), void *arg)
{
    jmp_buf here;
    Escape = &here;
    if (setjmp(here) != 0) return Escapestatus;
    int status = body(arg);
    Escape = nullptr;
    return status;
}
