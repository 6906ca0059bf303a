// Reading: the inputs in order, plain or gzip-compressed, split into logical lines (comments
// dropped, continuation lines joined), the pages that .so names, and the messages.
#include "manprep/manprep.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#ifndef MORL_LIBDIR
#error "the build defines MORL_LIBDIR, the built-in library directory"
#endif

namespace
{

int Isblank(char c)
{
    return c == ' ' || c == '\t';
}

Source *Cur(Prep *p)
{
    return &p->src[p->depth];
}

// The position of a comment \" (or \#) in a line, or -1.
int Comment(const char *s, int len, int ctx)
{
    const char *b = s;
    while ((b = (const char *)memchr(b, '\\', len - (b - s))) != nullptr) {
        int i = (int)(b - s);
        int r = 0;
        while (i + r < len && s[i + r] == '\\')
            r++;
        if (i + r < len && (s[i + r] == '"' || s[i + r] == '#') && Isescape(r, ctx)) return i;
        b = s + i + r;
        if (i + r >= len) break;
    }
    return -1;
}

// Reads the next physical line into buf after the n bytes already there. Returns 1 for a
// line, 0 at the end, -1 after an error has been reported.
int Readphysical(Prep *p, Source *s, char *buf, int *n)
{
    int got = 0;
    for (;;) {
        if (s->pos >= s->len) {
            if (s->eof) return got ? 1 : 0;
            int r = gzread((gzFile)s->gz, s->chunk, CHUNKMAX);
            if (r < 0) {
                int code;
                const char *msg = gzerror((gzFile)s->gz, &code);
                char what[256];
                snprintf(what, sizeof what, "corrupt compressed data (%s)",
                         code == Z_ERRNO ? strerror(errno) : msg);
                Error(p, what);
                return -1;
            }
            if (r == 0) {
                // A stream that ends early reads as an end, with the error kept.
                int code;
                gzerror((gzFile)s->gz, &code);
                if (code != Z_OK) {
                    Error(p, "truncated compressed data");
                    return -1;
                }
                s->eof = 1;
                continue;
            }
            s->pos = 0;
            s->len = r;
            s->zero = memchr(s->chunk, '\0', r) != nullptr;
        }
        const unsigned char *from = s->chunk + s->pos;
        int left = s->len - s->pos;
        const unsigned char *nl = (const unsigned char *)memchr(from, '\n', left);
        int take = nl != nullptr ? (int)(nl - from) : left;
        if (*n + take > LINEMAX) {
            s->lineno++;
            Error(p, "line longer than 65535 bytes");
            return -1;
        }
        if (s->zero && memchr(from, '\0', take) != nullptr) {
            s->lineno++;
            Error(p, "binary data, not a manual page");
            return -1;
        }
        memcpy(buf + *n, from, take);
        *n += take;
        got = 1;
        s->pos += take;
        if (nl != nullptr) {
            s->pos++;
            return 1;
        }
    }
}

} // namespace

// Resolves a .so name against the manual tree of the page being read (the directory above
// its section directory), its own directory, then as it stands; compressed or not.
static void *Opensibling(Prep *p, const char *name, int len, char *found)
{
    const char *cur = Cur(p)->name;
    char dir[PATHMAX];
    int dn = 0;
    const char *slash = strrchr(cur, '/');
    if (slash != nullptr && p->depth >= 0 && strcmp(cur, "-") != 0) {
        dn = (int)(slash - cur);
        if (dn >= PATHMAX) dn = PATHMAX - 1;
        memcpy(dir, cur, dn);
    }
    dir[dn] = '\0';
    char tree[PATHMAX];
    strcpy(tree, dir);
    char *up = strrchr(tree, '/');
    if (up != nullptr)
        *up = '\0';
    else
        strcpy(tree, dn > 0 ? "." : "..");
    // Then the trees of MANPATH and the standard ones, for a page read from standard input.
    const char *bases[8] = {tree, dn > 0 ? dir : ".", ""};
    int nbases = 3;
    char manpath[PATHMAX];
    const char *env = getenv("MANPATH");
    snprintf(manpath, sizeof manpath, "%s", env != nullptr ? env : "");
    for (char *t = strtok(manpath, ":"); t != nullptr && nbases < 6; t = strtok(nullptr, ":"))
        bases[nbases++] = t;
    bases[nbases++] = "/usr/local/share/man";
    bases[nbases++] = "/usr/share/man";
    for (int b = 0; b < nbases; b++) {
        for (int gz = 0; gz < 2; gz++) {
            if (name[0] == '/' && b != 2) continue;
            int n;
            if (bases[b][0] == '\0')
                n = snprintf(found, PATHMAX, "%.*s%s", len, name, gz ? ".gz" : "");
            else
                n = snprintf(found, PATHMAX, "%s/%.*s%s", bases[b], len, name, gz ? ".gz" : "");
            if (n >= PATHMAX) continue;
            struct stat st;
            if (stat(found, &st) != 0 || S_ISDIR(st.st_mode)) continue;
            gzFile f = gzopen(found, "rb");
            if (f != nullptr) return f;
        }
    }
    return nullptr;
}

int Readsibling(Prep *p, const char *name, int len)
{
    char found[PATHMAX];
    void *gz = Opensibling(p, name, len, found);
    if (gz == nullptr) return 0;
    p->depth++;
    Source *s = Cur(p);
    s->gz = gz;
    snprintf(s->name, PATHMAX, "%s", found);
    s->lineno = 0;
    s->pos = s->len = 0;
    s->eof = 0;
    Prepsource(p);
    gzclose((gzFile)s->gz);
    p->depth--;
    return 1;
}

void Warn(Prep *p, const char *what, const char *s, int len)
{
    if (!p->warn) return;
    if (len > 60) len = 60;
    Source *src = Cur(p);
    fprintf(p->err, "%s: %s:%d: %s %.*s\n", p->progname, src->name, src->lineno, what, len, s);
}

void Error(Prep *p, const char *what)
{
    Source *src = Cur(p);
    fprintf(p->err, "%s: %s:%d: %s\n", p->progname, src->name, src->lineno, what);
    p->status = 1;
}

int Prepsource(Prep *p)
{
    Source *s = Cur(p);
    int n = 0, r;
    while ((r = Readphysical(p, s, p->line, &n)) > 0) {
        s->lineno++;
        for (;;) {
            if (n > 0 && p->line[n - 1] == '\r') n--;
            int ctx = p->indef ? INMACRO : TOPLEVEL;
            int at = Comment(p->line, n, ctx);
            if (at >= 0) {
                // A comment: what stands before it, without the blanks that led to it.
                n = at;
                while (n > 0 && Isblank(p->line[n - 1]))
                    n--;
                break;
            }
            // A backslash at the end joins the next line to this one.
            if (n == 0 || p->line[n - 1] != '\\' || Runbefore(p->line, n) % 2 == 0) break;
            n--;
            int more = Readphysical(p, s, p->line, &n);
            if (more < 0) return 1;
            if (more == 0) break;
            s->lineno++;
        }
        if (!Semanticline(p, p->line, n)) Prepline(p, p->line, n);
        n = 0;
    }
    return r < 0 ? 1 : 0;
}

// Where the hyphenation patterns of the system's language are installed.
static const char *const Hyphenfiles[] = {"/usr/share/hyphen/hyph_en_US.dic",
                                          "/usr/local/share/hyphen/hyph_en_US.dic"};

int Preprun(Prep *p, int argc, char *const argv[])
{
    int first = 1, nohyphen = 0;
    for (; first < argc; first++) {
        const char *a = argv[first];
        if (a[0] != '-' || a[1] == '\0') break;
        if (strcmp(a, "--") == 0) {
            first++;
            break;
        }
        if (strcmp(a, "-W") == 0) {
            p->warn = 1;
            continue;
        }
        if (strcmp(a, "-n") == 0) {
            nohyphen = 1;
            continue;
        }
        if (a[1] == 'f' && a[2] != '\0' && strchr("nbe", a[2]) != nullptr && a[3] == '\0') {
            p->fontmode = a[2];
            continue;
        }
        fprintf(p->err, "%s usage: [-fn|-fb|-fe] [-n] [-W] [file ...]\n", p->progname);
        return 1;
    }
    // The hyphenation patterns: the file MANPREP_HYPHEN names (none when it is empty), else
    // the first of the standard places; none found is no hyphenation.
    const char *hy = getenv("MANPREP_HYPHEN");
    if (!nohyphen && hy != nullptr && hy[0] != '\0') {
        Readpatterns(p, hy);
    } else if (!nohyphen && hy == nullptr) {
        for (const char *std : Hyphenfiles)
            if (access(std, R_OK) == 0) {
                Readpatterns(p, std);
                break;
            }
    }
    const char *lib = getenv("MORLLIB");
    char path[PATHMAX];
    snprintf(path, sizeof path, "%s/man.mac", lib != nullptr ? lib : MORL_LIBDIR);
    Readpackage(p, path);
    int status = 0;
    for (int i = first; i < argc || (i == first && first == argc); i++) {
        Source *s = &p->src[0];
        p->depth = 0;
        const char *name = i < argc ? argv[i] : "-";
        snprintf(s->name, PATHMAX, "%s", strcmp(name, "-") == 0 ? "stdin" : name);
        s->lineno = 0;
        s->pos = s->len = 0;
        s->eof = 0;
        struct stat st;
        if (strcmp(name, "-") == 0) {
            s->gz = gzdopen(dup(fileno(p->in)), "rb");
        } else if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
            s->gz = nullptr;
        } else {
            s->gz = gzopen(name, "rb");
        }
        if (s->gz == nullptr) {
            fprintf(p->err, "%s: can't open %s\n", p->progname, name);
            status = 1;
            if (i >= argc) break;
            continue;
        }
        p->status = 0;
        if (Prepsource(p) != 0) status = 1;
        Tableend(p);
        if (p->headnext != 0) Headline(p, "", 0);
        Semanticend(p);
        if (p->status != 0) status = 1;
        gzclose((gzFile)s->gz);
        if (i >= argc) break;
    }
    if (fflush(p->out) != 0 || ferror(p->out)) {
        fprintf(p->err, "%s: can't write standard output\n", p->progname);
        return 1;
    }
    return status;
}
