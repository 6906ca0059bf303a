// The device configuration file: device lines, property blocks and the value notation.
#include "glyphmap/glyphmap.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#ifndef MORL_LIBDIR
#error "the build defines MORL_LIBDIR, the built-in library directory"
#endif

static const char CONFIGNAME[] = "glyphmap.cf";

static int Isblankchar(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int Isletter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static int Octal(int c)
{
    return c >= '0' && c <= '7';
}

static int Hexdigit(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char *Decodestr(Glyphmap *g, const char *text)
{
    // Every escape is at least as long as the byte it yields, so the text's length is enough.
    char *s = (char *)malloc(strlen(text) + 1);
    if (s == nullptr) {
        Glyphmapreport(g, "out of string space at %s", text);
        return nullptr;
    }
    char *d = s;
    const char *p = text;
    while (*p != '\0') {
        if (*p != '\\') {
            *d++ = *p++;
            continue;
        }
        p++;
        const char *reason = nullptr;
        if (*p == '\0') {
            reason = "no char after \\";
        } else if (Octal(*p)) {
            int v = 0;
            for (int k = 0; k < 3 && reason == nullptr; k++) {
                if (!Octal(p[k]))
                    reason = "non-octal char";
                else
                    v = v * 8 + (p[k] - '0');
            }
            if (reason == nullptr && v > 0377) reason = "octal char > 0377";
            if (reason == nullptr) {
                *d++ = (char)v;
                p += 3;
            }
        } else if (*p == 'x') {
            int hi = Hexdigit(p[1]);
            int lo = hi < 0 ? -1 : Hexdigit(p[2]);
            if (lo < 0) {
                reason = "non-hex char";
            } else {
                *d++ = (char)(hi * 16 + lo);
                p += 3;
            }
        } else if (*p == 'E' || *p == 'e') {
            *d++ = '\033';
            p++;
        } else {
            *d++ = *p++;
        }
        if (reason != nullptr) {
            *d = '\0';
            Glyphmapreport(g, "%s : %s", reason, s);
            free(s);
            return nullptr;
        }
    }
    *d = '\0';
    return s;
}

int Addfont(Glyphmap *g, Devdef *dev, const char *text)
{
    const char *eq = strchr(text, '=');
    if (eq == nullptr) {
        Glyphmapreport(g, "bad %s font line format: %s", dev->name, text);
        return 0;
    }
    size_t len = eq - text;
    char *name = (char *)malloc(len + 1);
    if (name == nullptr) {
        Glyphmapreport(g, "no space for %s font name %s", dev->name, text);
        return 0;
    }
    memcpy(name, text, len);
    name[len] = '\0';
    Fontdef *f = (Fontdef *)malloc(sizeof(Fontdef));
    if (f == nullptr) {
        Glyphmapreport(g, "no space for %s font struct %s", dev->name, name);
        free(name);
        return 0;
    }
    f->name = name;
    f->next = nullptr;
    // Appending at the kept end, not by walking the list, so a device of many fonts loads in
    // time proportional to their number.
    if (dev->lastfont == nullptr)
        dev->fonts = f;
    else
        dev->lastfont->next = f;
    dev->lastfont = f;
    f->string = Decodestr(g, eq + 1);
    return f->string != nullptr;
}

// Acts on one property line of dev's block; returns 1, or 0 after reporting an error.
static int Property(Glyphmap *g, Devdef *dev, const char *line)
{
    const char *value = line + 3;
    char **slot = nullptr;
    for (int i = 0; i < NFONTPROPS; i++)
        if (line[1] == Fontprops[i].property) slot = &dev->strings[i];
    if (slot != nullptr) {
        // A later line replaces the string, also when it fails to decode.
        free(*slot);
        *slot = Decodestr(g, value);
        return *slot != nullptr;
    }
    if (line[1] == 'f') return Addfont(g, dev, value);
    Glyphmapreport(g, "unknown device %s line %s", dev->name, line);
    return 0;
}

// Makes the record of a device line and puts it at the head of the list; null when out of memory.
static Devdef *Adddevice(Glyphmap *g, const char *line)
{
    char *name = strdup(line);
    if (name == nullptr) {
        Glyphmapreport(g, "no string space for device %s", line);
        return nullptr;
    }
    Devdef *dev = (Devdef *)malloc(sizeof(Devdef));
    if (dev == nullptr) {
        Glyphmapreport(g, "no space for structure for device %s", name);
        return nullptr;
    }
    dev->name = name;
    dev->fonts = dev->lastfont = nullptr;
    for (char *&s : dev->strings)
        s = nullptr;
    dev->next = g->devices;
    g->devices = dev;
    g->defaultdev = name;
    return dev;
}

// Reads one line of at most 511 characters into line, without its newline, and returns its
// length, or -1 at the end of the file. The length is counted, not found by strlen, so a line
// that holds a zero byte is still one line; and the newline that directly follows 511
// characters still belongs to them, so a line of the full length is one line and not a line
// and an empty one, which would end the block it stands in.
static int Readline(char line[CFLINEMAX + 1], FILE *f)
{
    int n = 0, c = EOF;
    while (n < CFLINEMAX && (c = getc(f)) != EOF && c != '\n')
        line[n++] = (char)c;
    line[n] = '\0';
    if (n == CFLINEMAX) {
        c = getc(f);
        if (c != '\n' && c != EOF) ungetc(c, f);
        return n;
    }
    return n == 0 && c == EOF ? -1 : n;
}

int Loadconfig(Glyphmap *g, const char *path)
{
    if (path == nullptr) {
        const char *dir = getenv("MORLLIB");
        if (dir == nullptr) dir = MORL_LIBDIR;
        size_t size = strlen(dir) + 1 + sizeof CONFIGNAME;
        char *joined = (char *)malloc(size);
        if (joined == nullptr) {
            Glyphmapreport(g, "no space for %s name", CONFIGNAME);
            return 0;
        }
        snprintf(joined, size, "%s/%s", dir, CONFIGNAME);
        path = joined;
    }
    g->configpath = path;
    // Only a regular file: a device or a pipe may never end, and every 511 bytes of it would
    // be one more line kept.
    FILE *f = fopen(path, "r");
    struct stat st;
    if (f != nullptr && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
        fclose(f);
        f = nullptr;
    }
    if (f == nullptr) {
        Glyphmapreport(g, "can't open config file: %s", path);
        return 0;
    }
    // Room for 511 characters and the terminator: a longer line comes in pieces of 511.
    char line[CFLINEMAX + 1];
    int errors = 0, ndevices = 0, nfonts = 0;
    Devdef *dev = nullptr; // the device whose block is open
    int ok = 1;
    while (ok && Readline(line, f) >= 0) {
        if (dev != nullptr && line[0] == '\t' && Isletter(line[1]) && line[2] == '=') {
            if (line[1] == 'f' && ++nfonts > MAXFONTS) {
                fprintf(g->err, "%s: more than %d fonts for device %s\n", g->progname, MAXFONTS,
                        dev->name);
                ok = 0;
            } else if (!Property(g, dev, line)) {
                errors++;
            }
            continue;
        }
        dev = nullptr;
        // A line that is empty, or starts with a zero byte, names nothing.
        if (line[0] == '\0' || Isblankchar(line[0]) || line[0] == '#') continue;
        if (++ndevices > MAXDEVICES) {
            fprintf(g->err, "%s: more than %d devices at %s\n", g->progname, MAXDEVICES, line);
            ok = 0;
        } else {
            dev = Adddevice(g, line);
            nfonts = 0;
            if (dev == nullptr) ok = 0;
        }
    }
    // A file that fails while it is read must not pass for one that ended.
    if (ok && ferror(f)) {
        fprintf(g->err, "%s: can't read config file: %s\n", g->progname, path);
        ok = 0;
    }
    fclose(f);
    return ok && errors == 0;
}

Devdef *Finddevice(Glyphmap *g, const char *name)
{
    for (Devdef *d = g->devices; d != nullptr; d = d->next)
        if (strcmp(d->name, name) == 0) return d;
    return nullptr;
}

Fontdef *Findfont(Devdef *dev, const char *name)
{
    for (Fontdef *f = dev->fonts; f != nullptr; f = f->next)
        if (strcmp(f->name, name) == 0) return f;
    return nullptr;
}
