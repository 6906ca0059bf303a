// Start-up, the command line, the file list, the reading loop and the end of the run.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "morl/morl.h"
#include "shared/openinput.h"
#include "shared/optscan.h"

// The built-in library directory, used when MORLLIB is not set, is a build setting.
#ifndef MORL_LIBDIR
#error "MORL_LIBDIR must name the built-in library directory"
#endif

void Morlinit(Morl *m, const char *progname, FILE *in, FILE *out, FILE *err)
{
    memset(m, 0, sizeof *m);
    Tablesinit(&m->tab);
    Textinit(&m->text);
    Outputinit(&m->out);
    Callinit(&m->call);
    Run *r = &m->run;
    r->progname = progname ? progname : "morl";
    r->fontmode = 'b';
    r->pkgkind = PKG_NONE;
    const char letters[NFONTS] = {'B', 'I', 'R'};
    for (int i = 0; i < NFONTS; i++) {
        r->fonts[i].letter = letters[i];
        r->fonts[i].defined = 0;
    }
    r->fonts[NFONTS].letter = 0;
    r->fonts[NFONTS].defined = 0;
    r->defining = -1;
    r->outleft = -1;
    r->in = in;
    r->out = out;
    r->err = err;
}

// The default factor of one scale indicator, or a report when Scale lacks it.
static void Defaultscale(Morl *m, char indicator, double *factor, const char *missing)
{
    int16_t i = Seekscale(m, indicator, 0, 0);
    if (i < 0)
        Diagnose(m, ERROR, PLAIN, missing, nullptr);
    else
        *factor = m->tab.scale[i].factor;
}

int16_t Setupshared(Morl *m)
{
    for (int i = 0; i < NPATTERNS; i++) {
        m->pats[i] = regcomp(Patterntext[i]);
        if (m->pats[i] == nullptr) Diagnose(m, ERROR, PLAIN, Patterntext[i], " regcomp failure");
    }
    Defaultscale(m, 'n', &m->run.widthunit, " can't find Scale['n']");
    Defaultscale(m, 'u', &m->run.ufactor, " can't find Scale['u']");
    Defaultscale(m, 'v', &m->run.lineunit, " can't find Scale['v']");
    Seekstr(m, "CH", "= % -", 1);
    Freestr(&m->out.Separator);
    m->out.Separator = Newstr(m, " ");
    m->out.Seplen = 1;
    // The table lives in the run record, so it cannot fail to be allocated.
    m->run.trtab[0] = ' ';
    for (int i = 1; i < 256; i++)
        m->run.trtab[i] = (unsigned char)i;
    return m->run.errflag;
}

// A library file name, the directory and the parts joined by a '/', allocated exactly as long
// as it needs; null when there is no room. The names live until the run ends, like everything
// set up at start.
static char *Buildname(const char *dir, const char *stem, const char *name, const char *suffix)
{
    int n = snprintf(nullptr, 0, "%s/%s%s%s", dir, stem, name, suffix);
    if (n < 0) return nullptr;
    char *s = (char *)malloc((size_t)n + 1);
    if (s == nullptr) return nullptr;
    snprintf(s, (size_t)n + 1, "%s/%s%s%s", dir, stem, name, suffix);
    return s;
}

// The last component of the command name: after the last backslash, else the last '/'. An
// empty command name stays empty; only a missing one (no argument vector) falls back.
static const char *Lastcomponent(const char *command)
{
    if (command == nullptr) return "morl";
    const char *p = strrchr(command, '\\');
    if (p == nullptr) p = strrchr(command, '/');
    return p ? p + 1 : command;
}

// Reads one file-list entry, and the files it includes, line by line into pass1.
static void Readentry(Morl *m, int i)
{
    Run *r = &m->run;
    const char *name = r->filelist[i];
    if (name == nullptr) {
        name = "stdin";
        r->instream = r->in;
    } else {
        r->instream = Openinput(name);
        if (r->instream == nullptr) Diagnose(m, FATAL, PLAIN, " can't open ", name);
    }
    int document = i >= r->libcount;
    if (document) {
        snprintf(r->inputline, sizeof r->inputline, ".^# 1 %s", name);
        pass1(m, r->inputline);
        r->lineno = 0;
    }
    r->depth = 0;
    for (;;) {
        while (Readline(r)) {
            r->lineno = (int16_t)(r->lineno + 1);
            r->linesread++;
            pass1(m, r->inputline);
        }
        // A stream that fails (standard input on a directory, a device error) must not pass
        // for one that ended.
        if (Inputfailed(r))
            Diagnose(m, ERROR, PLAIN, " can't read ", r->depth > 0 ? r->filename : name);
        if (document) pass1(m, ".^e");
        Endinput(r);
        if (r->instream != r->in) fclose(r->instream);
        if (r->depth <= 0) break;
        // The end of a file that a .so line opened: resume the file that held it.
        Freestr(&r->filename);
        r->depth--;
        Include *saved = &r->incstack[r->depth];
        r->filename = saved->filename;
        r->lineno = saved->lineno;
        r->instream = saved->stream;
        saved->filename = nullptr;
        saved->stream = nullptr;
    }
    r->instream = nullptr;
}

// The names of the device file of the terminal type and of the common file.
static void Libraryfiles(Morl *m)
{
    Run *r = &m->run;
    const char *term = getenv("TERM");
    if (term == nullptr || *term == '\0') term = "dumb";
    r->filelist[0] = Buildname(r->libdir, "", term, ".dev");
    if (r->filelist[0] == nullptr)
        Diagnose(m, FATAL, PLAIN, " no string space for device file name", nullptr);
    r->filelist[1] = Buildname(r->libdir, "common", "", "");
    if (r->filelist[1] == nullptr)
        Diagnose(m, FATAL, PLAIN, " no string space for common file name", nullptr);
    r->nfiles = 2;
}

// The options: the font mode and the macro package, whose file joins the library files.
// Returns the index of the first document, or -1 after the usage message.
static int Readoptions(Morl *m, int argc, char **argv)
{
    Run *r = &m->run;
    Optscan s;
    Optinit(&s);
    int fontspecs = 0, macrofiles = 0, c;
    while ((c = Optnext(&s, argc, argv, "f:m:", r->err)) != OPTEND) {
        switch (c) {
        case 'f':
            if (s.arg[0] == 'b' || s.arg[0] == 'e' || s.arg[0] == 'n') {
                r->fontmode = s.arg[0];
                fontspecs++;
            } else {
                Diagnose(m, ERROR, PLAIN, "illegal -f option: ", s.arg);
            }
            break;
        case 'm':
            if (macrofiles) {
                Diagnose(m, ERROR, PLAIN, "multiple macro file declaration", nullptr);
                break;
            }
            r->filelist[2] = Buildname(r->libdir, "m", s.arg, ".mac");
            if (r->filelist[2] == nullptr)
                Diagnose(m, FATAL, PLAIN, " no string space for ", argc > 1 ? argv[1] : nullptr);
            if (strcmp(s.arg, "an") == 0)
                r->pkgkind = PKG_MAN;
            else if (strcmp(s.arg, "s") == 0)
                r->pkgkind = PKG_MS;
            macrofiles++;
            r->nfiles = 3;
            break;
        default: r->errflag = 1; break;
        }
    }
    if (fontspecs > 1) Diagnose(m, ERROR, PLAIN, " conflicting font (-f) specifications", nullptr);
    if (r->errflag) {
        fprintf(r->err, "%s usage: -f[n|b|e] -m[macro_file] file . . .\n", r->progname);
        return -1;
    }
    // A macro package defines its own fonts; without one, B, I and R are usable at once.
    if (!macrofiles)
        for (Fontent *f = r->fonts; f->letter; f++)
            if (f->letter == 'B' || f->letter == 'I' || f->letter == 'R') f->defined = '1';
    return s.index;
}

// The documents join the file list behind the library files (standard input when none is
// named); every input must exist before any is read, so that a typo costs no partial output.
static void Listdocuments(Morl *m, int first, int argc, char **argv)
{
    Run *r = &m->run;
    r->libcount = r->nfiles;
    if (first >= argc) {
        r->filelist[r->nfiles++] = nullptr;
    } else {
        for (int i = first; i < argc; i++) {
            if (r->nfiles >= MAXFILES)
                Diagnose(m, ERROR, PLAIN, " too many files at ", argv[i]);
            else
                r->filelist[r->nfiles++] = argv[i];
        }
    }
    for (int i = 0; i < r->nfiles; i++) {
        struct stat st;
        if (r->filelist[i] && stat(r->filelist[i], &st) != 0)
            Diagnose(m, ERROR, PLAIN, " can't find ", r->filelist[i]);
    }
}

// MORL_MAXOUT: the most bytes a run may write, for services that format documents from
// anyone, since a short document may ask for gigabytes. Unset: no cap. Anything but a
// decimal count is refused, so that a mistyped cap does not pass for none.
static void Outputcap(Morl *m)
{
    const char *v = getenv("MORL_MAXOUT");
    if (v == nullptr) return;
    long long n = 0;
    const char *p = v;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (n > (LLONG_MAX - (*p - '0')) / 10) break;
        n = n * 10 + (*p - '0');
    }
    if (p == v || *p != '\0') Diagnose(m, FATAL, PLAIN, " bad MORL_MAXOUT: ", v);
    m->run.outleft = n;
}

int Morlmain(Morl *m, int argc, char **argv)
{
    Run *r = &m->run;
    r->progname = Lastcomponent(argc > 0 ? argv[0] : nullptr);
    const char *lib = getenv("MORLLIB");
    r->libdir = lib ? lib : MORL_LIBDIR;
    Outputcap(m);
    Libraryfiles(m);
    int first = Readoptions(m, argc, argv);
    if (first < 0) return 1;
    Listdocuments(m, first, argc, argv);
    if (r->errflag) return 1;

    if (Setupshared(m)) return 1;
    pass1(m, ".^x");
    pass1(m, ".^b");
    pass1(m, ".^# 1 <prolog>");
    for (int i = 0; i < r->nfiles; i++)
        Readentry(m, i);
    pass1(m, nullptr);
    return r->errflag ? 1 : 0;
}

void Morlexit(Morl *m, int status)
{
    Run *r = &m->run;
    Outputflush(m);
    if (r->exiting) exit(status); // exit flushes out
    r->exiting = 1;
    if (r->out && (fflush(r->out) != 0 || ferror(r->out)))
        Diagnose(m, FATAL, PLAIN, " can't write standard output", nullptr);
    exit(status);
}
