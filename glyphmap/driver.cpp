// The font filter driver: options, checks before any input, device and font, help, inputs.
#include "glyphmap/glyphmap.h"

#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

#include "shared/openinput.h"
#include "shared/optscan.h"

const char *Progname(const char *command)
{
    const char *p = strrchr(command, '\\');
    if (p == nullptr) p = strrchr(command, '/');
    return p == nullptr ? command : p + 1;
}

void Glyphmapreport(Glyphmap *g, const char *format, ...)
{
    fprintf(g->err, "%s: ", g->progname);
    va_list ap;
    va_start(ap, format);
    vfprintf(g->err, format, ap);
    va_end(ap);
    putc('\n', g->err);
}

void Glyphmapinit(Glyphmap *g, const char *command, FILE *in, FILE *out, FILE *err)
{
    memset(g, 0, sizeof *g);
    g->progname = Progname(command);
    g->devfont = 'R';
    g->window = Windowdecoder();
    g->in = in;
    g->out = out;
    g->err = err;
    Outinit(&g->output, out);
}

void Writehelp(Glyphmap *g)
{
    FILE *e = g->err;
    fprintf(e, "%s usage: [-c config ] [-d device]", g->progname);
    fputs(" [-f font] [file(s)]\n", e);
    fputs("\t-c config    specify configuration file path\n", e);
    if (g->configpath != nullptr)
        fprintf(e, "\t             (currently using %s)\n", g->configpath);
    fputs("\t-d device    specify device name\n", e);
    if (g->defaultdev != nullptr) fprintf(e, "\t             (default = %s)\n", g->defaultdev);
    fputs("\t-f font      specify font name\n", e);
    fputs("\tfile(s)      specify morl -fe output files\n", e);
    fputs("\t             (default = standard input)\n", e);
    fputs("-d       -f (first font is default)\n", e);
    for (Devdef *d = g->devices; d != nullptr; d = d->next) {
        fprintf(e, "%-8.8s ", d->name);
        if (d->fonts == nullptr) fputs("none", e);
        for (Fontdef *f = d->fonts; f != nullptr; f = f->next)
            fprintf(e, "%s%s", f == d->fonts ? "" : "|", f->name);
        fputs("\n", e);
    }
}

// Flushes standard output before the run ends; a failed write turns any status into 1.
static int Finish(Glyphmap *g, int status)
{
    if (Outflush(&g->output) != 0 || fflush(g->out) != 0 || ferror(g->out)) {
        Glyphmapreport(g, "can't write standard output");
        return 1;
    }
    return status;
}

// An input that fails while it is read must not pass for one that ended: 1 after the report.
static int Readfailed(Glyphmap *g, FILE *in, const char *name)
{
    if (!g->input.failed && !ferror(in)) return 0;
    Glyphmapreport(g, "can't read %s", name);
    return 1;
}

// Keeps the first value of an option given twice.
static void Setoption(Glyphmap *g, const char **slot, const char *arg, const char *what)
{
    if (*slot != nullptr) {
        Glyphmapreport(g, "duplicate %s name", what);
        g->errors++;
        return;
    }
    *slot = arg;
}

int Glyphmaprun(Glyphmap *g, int argc, char *const argv[])
{
    Optscan s;
    Optinit(&s);
    int c;
    while ((c = Optnext(&s, argc, argv, "c:d:f:h", g->err)) != OPTEND) {
        switch (c) {
        case 'c': Setoption(g, &g->optconfig, s.arg, "config"); break;
        case 'd': Setoption(g, &g->optdevice, s.arg, "device"); break;
        case 'f': Setoption(g, &g->optfont, s.arg, "font"); break;
        case 'h': g->help = 1; break;
        default: g->errors++; break;
        }
    }
    int first = s.index;

    // Every operand must exist before anything is read.
    for (int i = first; i < argc; i++) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            Glyphmapreport(g, "can't find %s", argv[i]);
            g->errors++;
        }
    }
    if (!Loadconfig(g, g->optconfig)) g->errors++;

    const char *devname = g->optdevice != nullptr ? g->optdevice : g->defaultdev;
    const char *fontname = g->optfont;
    g->device = devname != nullptr ? Finddevice(g, devname) : nullptr;
    if (g->device == nullptr) {
        if (devname == nullptr)
            Glyphmapreport(g, "no device specified");
        else
            Glyphmapreport(g, "unknown device: %s", devname);
        g->errors++;
    } else if (fontname == nullptr && g->device->fonts != nullptr) {
        fontname = g->device->fonts->name;
    }
    if (fontname != nullptr && g->device != nullptr) {
        g->font = Findfont(g->device, fontname);
        if (g->font == nullptr) {
            Glyphmapreport(g, "font %s not defined for device %s", fontname, g->device->name);
            g->errors++;
        }
    }
    if (g->errors != 0 || g->help) {
        Writehelp(g);
        return Finish(g, g->errors != 0 ? 1 : 0);
    }

    for (int i = 0; i < NFONTPROPS; i++) {
        g->fontstring[i] = g->device->strings[i];
        g->fontstringlen[i] = g->fontstring[i] != nullptr ? strlen(g->fontstring[i]) : 0;
        if (g->fontstring[i] != nullptr && g->fontstringlen[i] <= BLOCKSLACK)
            memcpy(g->fontshort[i], g->fontstring[i], g->fontstringlen[i]);
    }
    if (g->font != nullptr && g->font->string != nullptr)
        Outbytes(&g->output, g->font->string, strlen(g->font->string));

    if (first >= argc) {
        if (Filterstream(g, g->in)) return Finish(g, 1);
        return Finish(g, Readfailed(g, g->in, "standard input"));
    }
    for (int i = first; i < argc; i++) {
        FILE *f = Openinput(argv[i]);
        if (f == nullptr) {
            Glyphmapreport(g, "can't open %s", argv[i]);
            return Finish(g, 1);
        }
        int failed = Filterstream(g, f) || Readfailed(g, f, argv[i]);
        fclose(f);
        if (failed) return Finish(g, 1);
    }
    return Finish(g, 0);
}
