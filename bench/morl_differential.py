#!/usr/bin/env python3
"""Differential check of two morl builds: same standard output, standard error and status.

usage: bench/morl_differential.py OLD NEW [--docs N] [--seed S] [--pages N] [--jobs J]
                                 [--old-lib DIR] [--new-lib DIR] [--all-modes]

Runs both formatters side by side on
  - generated documents (N, default 300): ordinary prose, request and escape soup, macro
    packages exercised through their macros, and hostile bytes (NULs, control bytes, lines
    far past 255 characters, runaway macros and strings); each is formatted with no macro
    package, -man and -ms, in all three font modes;
  - the installed manual pages (all of them unless --pages limits it), read and decompressed
    at run time from the system's manual directories, formatted with -man in one font mode
    each (the modes taken in turn);
and compares the two results byte for byte. Both use the same library (the shipped one next
to this script unless MORLLIB is set), TERM=dumb and LC_ALL=C, and the same file names, so
that messages can be compared; --old-lib and --new-lib give each side a library of its own
(for a change to the library, with the same build as OLD and NEW), and --all-modes formats
every manual page in all three font modes. It prints the number of runs, inputs and differences, and
keeps the first few differing inputs in a directory it names. Exit status 1 on a difference.
"""
import argparse
import bz2
import gzip
import lzma
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
MANDIRS = "/usr/share/man"
TIMEOUT = 60
LOCK = threading.Lock()

WORDS = ("the of a formatter line page text filter device font words paragraph margin "
         "heading output input table macro request string register column break adjusts "
         "fills writes reads pending width end. stop! why? note: (aside) 'quoted' \"q\" "
         "x y z -dash- well-known a--b ab.) ok.\" e.g. 12 345 -1").split()
REQS = [".sp", ".sp 2", ".sp -1", ".sp 0.5v", ".br", ".fi", ".nf", ".ad", ".na", ".ce",
        ".ce 3", ".ce 0", ".bp", ".ne 3", ".ne 40", ".in 3", ".in +2", ".in -2", ".in",
        ".ti 4", ".ti -3", ".ti +1", ".ll 40", ".ll +5", ".ll", ".ls 2", ".ls 1", ".po 2",
        ".po", ".pl 20", ".pl 66", ".pl 3", ".ta 8 16 24", ".ta +4 +4", ".ta", ".nr xx 3",
        ".nr xx +1", ".nr yy -2", ".nr", ".rr xx", ".rr qq", ".ds xx string text",
        ".ds yy \\*(xx more", ".ds LH left", ".ds CH mid %", ".ds RF right % %",
        ".ds LF", ".rm xx", ".rm qq", ".ft B", ".ft I", ".ft R", ".ft P", ".ft X", ".ft",
        ".tm a message", ".tm", ".tr ab", ".tr a", ".tr", ".it 1 fP", ".it 1 tP", ".it 2 x",
        ".it", ".di", ".ns", ".rs", ".lg", ".ps 10", ".vs 12", ".li", ".i0", ".\\\" comment",
        ".zz unknown", ".", "..", ".so", ".so /nonexistent/file", ".de", ".de x",
        ".^b fh 1", ".^b HF 1", ".^b NH", ".^b zz", ".^c bu 1 o", ".^c hy 1 -", ".^f B",
        ".^r dev 10 6", ".^q", ".ll 1", ".in 70", ".ti -90", ".nr .$ 4", ".lF", ".nH 2",
        ".nH 0", ".nH 12", ".ll 9999", ".ne 99999", ".ls 0", ".sp 99999", ".nr zz 1/0",
        ".in (3+4)*2", ".ll 6i", ".sp 2c", ".in 5m", ".ti 3n", ".nr aa 10u", ".in 1P",
        ".ta 1i 2i 3i", ".nr q ((((1))))", ".in 3+", ".in |3", ".ll -1000"]
ESCAPES = ["\\fB", "\\fI", "\\fR", "\\fP", "\\fX", "\\f", "\\(em", "\\(bu", "\\(zz",
           "\\%", "\\c", "\\s+2", "\\s0", "\\s-1", "\\*(xx", "\\*x", "\\*(LH", "\\*(qq",
           "\\n(xx", "\\n(yy", "\\nq", "\\h\\n(xx", "\\h", "\\h\\nq", "\\k(zz", "\\$1",
           "\\$2", "\\$9", "\\$0", "\\\\", "\\e", "\\&", "\\-", "\\", "\\ ", "\\(", "-",
           "\t", "  ", "   "]
CONDS = [".if n", ".if t", ".if !n", ".if !t", ".ie n", ".ie t", ".el", ".if \\n(.$=1",
         ".if \\n(.$>0", ".if \\n(.$<3", ".if !\\n(.$=2", ".ie \\n(.$=0", ".if '\\$1'ab'",
         ".if !'\\$1''", ".ie '\\$2'x'", ".if x", ".ifn", ".el.", ".if .ie n", ".if n .if t",
         ".ie n .ie t", ".if n .el", ".elx", ".if  n", ".if !!n", ".if \\n(.$=", ".if '\\$1'"]
MAN = [".TH NAME 1 2024 source manual", ".TH X", ".SH NAME", ".SH \"SEE ALSO\"", ".SH",
       ".SS Sub", ".PP", ".LP", ".P", ".TP", ".TP 12", ".IP", ".IP \\(bu 4", ".IP x",
       ".HP", ".RS", ".RS 4", ".RE", ".B bold words", ".B", ".I italic", ".BR a b c",
       ".BI a b", ".IB a b", ".RB a b", ".RI a b c d e f g h i j k", ".IR a", ".SM small",
       ".SB x", ".PD 0", ".PD", ".nf", ".fi", ".br", ".sp", ".TQ", ".EX", ".EE",
       ".UR u", ".UE", ".ME", ".MT m", ".OP -x", ".SY cmd", ".YS", ".in +4", ".DT"]
MS = [".NH", ".NH 2", ".NH 3", ".NH 0", ".SH", ".PP", ".LP", ".IP", ".IP \\(bu", ".IP 1. 4",
      ".TL", ".AU", ".AI", ".AB", ".AE", ".DS", ".DS C", ".DS L", ".DE", ".QP", ".RS",
      ".RE", ".B bold", ".I it", ".R", ".B", ".UL u", ".KS", ".KE", ".FS", ".FE", ".DA",
      ".ND", ".XS", ".XE", ".BX b", ".SM", ".LG", ".NL", ".ce", ".bp", ".ds LH x"]


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def textline(rng):
    parts = []
    for _ in range(rng.randint(1, 14)):
        r = rng.random()
        if r < 0.25:
            parts.append(rng.choice(ESCAPES) + rng.choice(WORDS))
        elif r < 0.3:
            parts.append(rng.choice(WORDS) + rng.choice(ESCAPES))
        else:
            parts.append(rng.choice(WORDS))
    sep = rng.choice([" ", " ", " ", "  ", "\t"])
    line = sep.join(parts)
    if rng.random() < 0.1:
        line = rng.choice([" ", "\t", "  "]) + line
    return line


def macro(rng, name):
    lines = [".de " + name]
    for _ in range(rng.randint(0, 6)):
        lines.append(anyline(rng, depth=1))
    if rng.random() < 0.15:
        lines.append("")
    lines.append("..")
    return lines


NAMES = ["xx", "yy", "a", "B", "zz", "PP", "TP", "SH", "q ", "lF"]


def anyline(rng, depth=0):
    r = rng.random()
    if r < 0.45:
        return textline(rng)
    if r < 0.62:
        return rng.choice(REQS)
    if r < 0.74:
        return rng.choice(CONDS) + " " + (anyline(rng, 1) if depth < 2 else textline(rng))
    if r < 0.84:
        name = rng.choice(NAMES).strip()
        args = [rng.choice(['"a b"', "c", '"', '""', "\\fBx", "\\$1", '"x"y', "9"])
                for _ in range(rng.randint(0, 11))]
        return "." + name + (" " + " ".join(args) if args else "")
    if r < 0.92:
        return rng.choice(MAN) + ("" if rng.random() < 0.5 else " " + words(rng, 3))
    return rng.choice(MS) + ("" if rng.random() < 0.7 else " " + words(rng, 2))


def prose(rng):
    out = []
    for _ in range(rng.randint(5, 80)):
        r = rng.random()
        if r < 0.08:
            out.append(rng.choice([".PP", ".LP", ".sp", ".br", ".SH HEAD", ".NH", ".TP",
                                   ".B " + words(rng, 2), ".I " + words(rng, 1)]))
        elif r < 0.1:
            out.append("")
        else:
            out.append(words(rng, rng.randint(1, 15)))
    return out


def soup(rng):
    out = []
    for _ in range(rng.randint(1, 120)):
        if rng.random() < 0.06:
            out.extend(macro(rng, rng.choice(NAMES).strip()))
        else:
            out.append(anyline(rng))
    return out


def blocks(rng):
    # Long lines, NULs and tabs over several of the reading loop's blocks, so that lines and
    # their 255-byte pieces straddle the ends of blocks.
    lines, size = [], 0
    while size < 50000:
        n = rng.choice([0, 1, 254, 255, 256, rng.randint(0, 80), rng.randint(200, 700)])
        line = bytes(rng.choice(b"ab .\\\t\0") for _ in range(n))
        lines.append(line)
        size += n + 1
    return lines


def manymacros(rng):
    # Names that share their first byte or a place of the hash, defined, removed and called
    # out of turn, up to a full table; lines whose first argument reference stands in the
    # condition, in the rest or in an unknown form; a macro that removes itself as it plays.
    names = ["%c%c" % (rng.choice("aAbBpP\xe9"), rng.choice("\0 \tabc12")) for _ in range(40)]
    names = [n.replace("\0", "") for n in names] + ["m%d" % i for i in range(rng.randint(0, 70))]
    bodies = [".if '\\$1'a' .tm cond \\$2", ".if \\n(.$>1 .if '\\$2'b' .tm nest \\$1",
              ".if \\$1 .tm unknown \\$2", ".ie '\\$1'\\$2' .tm same", ".el .tm \\$2\\$1\\$0",
              ".tm \\$1 \\$2 \\$3", "\\$1 text \\$9", ".if n .if t \\$1"]
    lines = []
    for _ in range(rng.randint(20, 160)):
        name = rng.choice(names)
        r = rng.random()
        if r < 0.35:
            lines += [".de " + name] + rng.sample(bodies, rng.randint(1, 4)) + [".."]
        elif r < 0.45:
            lines.append(".rm " + name.strip())
        elif r < 0.5:
            lines += [".de " + name, ".tm \\$1", ".rm " + name.strip(), ".tm after \\$1", ".."]
        else:
            lines.append("." + name + " " + " ".join(rng.choice(["a", "b", '"a b"', "ab"])
                                                     for _ in range(rng.randint(0, 3))))
    return lines


def widelines(rng):
    # Adjusted lines near the pending line's 511 bytes, lines longer than the 1024 bytes a
    # written line is put together in, gaps of many blanks, words with font marks.
    wide = " ".join("\\fB" * (i % 2) + "w" * rng.randint(20, 60) + "\\fR" * (i % 2)
                    for i in range(rng.randint(3, 12)))
    return [".ll %d" % rng.randint(480, 520), words(rng, 400), ".ll 1400",
            ".in %d" % rng.randint(700, 1300), words(rng, 300), ".in 0", ".ll 120", wide,
            ".ll 30", ".in 3", words(rng, 60), ".ll 75", ".in -3"]


def hostile(rng):
    kind = rng.randrange(13)
    if kind == 10:
        return blocks(rng)
    if kind == 11:
        return manymacros(rng)
    if kind == 12:
        return widelines(rng)
    if kind == 0:  # random bytes, NULs and control bytes included
        return [bytes(rng.randrange(256) for _ in range(rng.randint(0, 400)))
                for _ in range(rng.randint(1, 30))]
    if kind == 1:  # long lines of words, blanks or escapes
        unit = rng.choice(["a", "ab ", "  ", "\\fB", "x-", "\\(em", "\\*(xx", "\t", "."])
        return [".ds xx " + unit * 20, unit * rng.randint(200, 3000), words(rng, 400)]
    if kind == 2:  # runaway macros
        return [".de aa", ".aa", ".aa", "..", ".aa"] if rng.random() < 0.5 else \
               [".de aa", ".bb \\$1 \\$1", "..", ".de bb", ".aa \\$1\\$1", "..", ".aa x"]
    if kind == 3:  # strings that lead back to themselves, growing rewrites
        return [".ds xx \\*(xx", "a \\*(xx b", ".ds yy abcdefghij\\*(yy", "\\*(yy",
                ".nr h 200", "\\h\\n(h\\h\\n(h x"]
    if kind == 4:  # deep nesting
        lines = []
        for i in range(30):
            lines += [".de m%c" % (65 + i % 26), ".m%c \\$1 \\$2" % (66 + i % 26), ".."]
        return lines + [".mA a b", "text"]
    if kind == 5:  # words past the word and line buffers
        return ["\\fB" + "x" * rng.randint(100, 300), ".ll 2000", words(rng, 200),
                ".nf", "y" * 600, ".ti -5000", "z", ".ce", "w" * 700]
    if kind == 6:  # conditionals in strange forms and arguments at their limits
        return [rng.choice(CONDS) + rng.choice(["", " ", "\t", "x", "\\"]) for _ in range(40)] + \
               [".de qq", ".if \\n(.$=9 nine \\$9", "\\$1\\$2\\$3\\$4\\$5\\$6\\$7\\$8\\$9" * 8, "..",
                ".qq " + " ".join('"%s"' % ("v" * 60) for _ in range(12))]
    if kind == 7:  # tables filled to their limits and past
        lines = [".nr r%d %d" % (i, i) for i in range(60)]
        lines += [".ds s%d v" % i for i in range(110)]
        lines += [".^c %c%c 1 x" % (65 + i % 26, 97 + i // 26) for i in range(270)]
        return lines + ["text \\n(r1 \\*(s1"]
    if kind == 9:  # names sharing their first byte, removed and looked up out of turn; sums
        return [namesandsums(rng) for _ in range(rng.randint(20, 120))]
    return [".pl 1", ".bp", "x", ".pl 0", "y", ".pl -3", "z", ".ls 400", "w", ".ne 32767",
            ".sp 32767", "v", ".po -10", ".ti 40000", "u", ".in -32768", "t"]


SHARED = ["p", "p1", "p2", "pD", "pI", "p\t", "p ", "q", "q1", "qD", "\xe9", "\xe9a"]


def sum_of_terms(rng):
    terms = []
    for _ in range(rng.randint(1, 4)):
        name = rng.choice(SHARED)
        term = rng.choice(["\\n(" + name[:2], "\\n" + name[0], str(rng.randint(0, 70000)),
                           "1.5", ".5", "0"])
        terms.append(term + rng.choice(["", "", "u", "n", "i", "v", "m", "P", "c", "p", "x"]))
    ops = rng.choice(["+-", "+-", "+-*/%", "+-()"])
    text = terms[0]
    for t in terms[1:]:
        text += rng.choice(ops) + t
    return rng.choice(["", "", "+", "-"]) + text


def namesandsums(rng):
    name = rng.choice(SHARED)
    return rng.choice([
        ".nr %s %d" % (name, rng.randint(-40000, 40000)), ".nr %s %s" % (name, sum_of_terms(rng)),
        ".rr %s" % name, ".ds %s v%d" % (name, rng.randint(0, 9)), ".rm %s" % name,
        ".^c %s 1 c" % name, "x \\n(%s \\*(%s \\(%s y" % (name[:2], name[:2], name[:2]),
        "x \\n%s \\*%s \\k%s y" % (name[0], name[0], name[0]),
        rng.choice([".in", ".ll", ".ti", ".sp", ".ne", ".po", ".ls", ".ta"]) + " " +
        " ".join(sum_of_terms(rng) for _ in range(rng.randint(1, 3)))])


def document(rng, i):
    kind = i % 5
    if kind == 0:
        lines = prose(rng)
    elif kind in (1, 2):
        lines = soup(rng)
    elif kind == 3:
        lines = hostile(rng)
    else:
        lines = prose(rng) + soup(rng) + hostile(rng)
    data = b"".join((l if isinstance(l, bytes) else l.encode("latin-1")) + b"\n" for l in lines)
    if rng.random() < 0.05:
        data = data.rstrip(b"\n")  # no newline at the end
    return data


def readpage(path):
    opener = {".gz": gzip.open, ".xz": lzma.open, ".bz2": bz2.open}.get(
        os.path.splitext(path)[1], open)
    with opener(path, "rb") as f:
        return f.read()


def run(prog, lib, args, cwd):
    env = {"PATH": "/usr/bin:/bin", "TERM": "dumb", "LC_ALL": "C", "MORLLIB": lib}
    # An argument NAME=VALUE goes to the environment: the output cap is compared too.
    while args and "=" in args[0]:
        name, value = args[0].split("=", 1)
        env[name] = value
        args = args[1:]
    try:
        p = subprocess.run([prog] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=TIMEOUT)
        return (p.stdout, p.stderr, p.returncode)
    except subprocess.TimeoutExpired:
        return (b"", b"", "timeout")


def compare(old, new, workdir, name, data, argsets, keepdir, state):
    path = os.path.join(workdir, name)
    with open(path, "wb") as f:
        f.write(data)
    bad = []
    for args in argsets:
        a = run(old, OLDLIB, args + [name], workdir)
        b = run(new, NEWLIB, args + [name], workdir)
        with LOCK:
            state["runs"] += 1
            state["timeouts"] += a[2] == "timeout"
        if a != b:
            what = [k for k, x, y in zip(("stdout", "stderr", "status"), a, b) if x != y]
            bad.append((" ".join(args), what))
    os.unlink(path)
    if not bad:
        return
    with LOCK:
        state["diffs"] += 1
        if state["kept"] < 20:
            state["kept"] += 1
            with open(os.path.join(keepdir, name), "wb") as f:
                f.write(data)
        state["report"].append("%s: %s" % (name, "; ".join("%s (%s)" % (a, ", ".join(w))
                                                           for a, w in bad)))


def main():
    global OLDLIB, NEWLIB
    ap = argparse.ArgumentParser(description="compare two morl builds byte for byte")
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--docs", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--pages", type=int, default=-1, help="manual pages to run (-1: all)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    ap.add_argument("--old-lib", help="library of the old side (default: the shared one)")
    ap.add_argument("--new-lib", help="library of the new side (default: the shared one)")
    ap.add_argument("--all-modes", action="store_true",
                    help="format every manual page in all three font modes")
    opt = ap.parse_args()
    lib = os.environ.get("MORLLIB", os.path.join(HERE, "..", "lib"))
    OLDLIB = os.path.abspath(opt.old_lib or lib)
    NEWLIB = os.path.abspath(opt.new_lib or lib)
    old, new = os.path.abspath(opt.old), os.path.abspath(opt.new)
    tmp = tempfile.mkdtemp(prefix="morldiff.")
    keep = tempfile.mkdtemp(prefix="morldiff-kept.")
    state = {"runs": 0, "diffs": 0, "kept": 0, "timeouts": 0, "report": []}

    rng = random.Random(opt.seed)
    docs = [document(rng, i) for i in range(opt.docs)]
    allsets = [pkg + ["-f" + f] for pkg in ([], ["-man"], ["-ms"]) for f in "nbe"]

    pages = []
    if opt.pages != 0:
        for sec in sorted(os.listdir(MANDIRS)):
            d = os.path.join(MANDIRS, sec)
            if sec.startswith("man") and os.path.isdir(d):
                pages += sorted(os.path.join(d, f) for f in os.listdir(d)
                                if os.path.isfile(os.path.join(d, f))
                                and not os.path.islink(os.path.join(d, f)))
        if opt.pages > 0:
            pages = pages[:opt.pages]

    def job(item):
        kind, i, src = item
        wd = os.path.join(tmp, "w%d" % (i % (opt.jobs * 4)))
        os.makedirs(wd, exist_ok=True)
        if kind == "doc":
            cap = ["MORL_MAXOUT=%d" % (i * 7919 % 70000), "-m" + ("an", "s")[i % 2]]
            compare(old, new, wd, "doc%d" % i, src, allsets + [cap], keep, state)
        else:
            try:
                data = readpage(src)
            except (OSError, EOFError, lzma.LZMAError):
                return
            with LOCK:
                state["pages"] += 1
            compare(old, new, wd, "page%d.%s" % (i, os.path.basename(src)), data,
                    [["-man", "-f" + f] for f in ("nbe" if opt.all_modes else "nbe"[i % 3])],
                    keep, state)

    state["pages"] = 0
    items = [("doc", i, d) for i, d in enumerate(docs)] + \
            [("page", i, p) for i, p in enumerate(pages)]
    # One work directory per job slot, so the same file name reaches both builds.
    with ThreadPoolExecutor(opt.jobs) as ex:
        for i in range(0, len(items), opt.jobs * 4):
            list(ex.map(job, items[i:i + opt.jobs * 4]))
    shutil.rmtree(tmp)
    for line in state["report"][:40]:
        print(line)
    print("generated documents: %d (%d runs each, one under an output cap); manual pages: %d; runs compared: %d; "
          "timeouts of the old build: %d; inputs that differ: %d"
          % (len(docs), len(allsets) + 1, state["pages"], state["runs"], state["timeouts"],
             state["diffs"]))
    if state["diffs"]:
        print("differing inputs kept in", keep)
        return 1
    os.rmdir(keep)
    return 0


if __name__ == "__main__":
    sys.exit(main())
