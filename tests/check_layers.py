#!/usr/bin/env python3
"""The house's two include rules, checked over the source tree.

layers:  no include runs from a lower layer to a higher one. From the top:
         app/ > frame/ > ui/ > desktop/ > water/ > pictures/ > settings/ > gfx/ > store/
         > kernels/ > platform/. A layer includes itself and the layers below it; tools/
         includes any layer, app/ too; tests/, bench/, fuzz/ and harness/ include anything,
         and nothing of the program includes them.
system:  only platform/ includes the toolkits' and the operating system's headers: Qt,
         XCB and X11, SQLite, D-Bus, Wayland, and the POSIX and Linux headers listed in
         SYSTEM_HEADERS and SYSTEM_FOLDERS below. The C and C++ standard libraries, the
         compiler's intrinsics and the picture libraries (libjpeg, libpng, zlib) are
         portable and allowed everywhere.

Usage: check_layers.py ROOT (layers|system)...   or   check_layers.py --self-test
Prints every offending line as file:line and exits 1 when there is one.
"""

import os
import re
import sys
import tempfile

LAYERS = ["app", "frame", "ui", "desktop", "water", "pictures", "settings", "gfx", "store",
          "kernels", "platform"]
RANK = {name: len(LAYERS) - i for i, name in enumerate(LAYERS)}  # higher is further up
TOOLS = "tools"
ANYTHING = ["tests", "bench", "fuzz", "harness"]  # may include anything; nothing includes them
CHECKED = LAYERS + [TOOLS]
SOURCE = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")

SYSTEM_FOLDERS = ("sys/", "linux/", "asm/", "netinet/", "arpa/", "net/", "xcb/", "X11/",
                  "xkbcommon/", "dbus/", "wayland-", "sqlite3")
SYSTEM_HEADERS = {
    "unistd.h", "fcntl.h", "poll.h", "signal.h", "spawn.h", "pthread.h", "dlfcn.h", "dirent.h",
    "sched.h", "pwd.h", "grp.h", "termios.h", "syslog.h", "semaphore.h", "malloc.h",
    "execinfo.h", "link.h", "elf.h", "ifaddrs.h", "netdb.h", "mqueue.h", "utime.h", "wait.h",
    "glob.h", "fnmatch.h", "libgen.h", "langinfo.h", "iconv.h", "nl_types.h", "ucontext.h",
    "sqlite3.h", "sqlite3ext.h",
}
QT = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*|q\w+\.h)$")

# Faults known and waiting for their fix, as (file, include). An entry no longer found is
# an error too, so the list only ever shrinks.
KNOWN = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def sources(root):
    for top in CHECKED:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE):
                    yield top, os.path.join(folder, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1) == "<", m.group(2)


def top_folder(root, path, included):
    """The top-level folder a quoted include names, as the compiler finds it: beside the
    including file first, then from the root (where every include of ours starts)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), included))
    target = beside if os.path.exists(beside) else os.path.normpath(os.path.join(root, included))
    relative = os.path.relpath(target, root)
    return None if relative.startswith("..") else relative.split(os.sep)[0]


def is_system(header):
    return header in SYSTEM_HEADERS or header.startswith(SYSTEM_FOLDERS) or bool(QT.match(header))


def check(root, which, known=frozenset()):
    problems = []
    unseen = set(known)
    seen = {top: 0 for top in CHECKED}
    for top, path in sources(root):
        seen[top] += 1
        shown = os.path.relpath(path, root)
        for number, angled, included in includes(path):
            where = f"{shown}:{number}: "
            if angled:
                if "system" in which and top != "platform" and is_system(included):
                    problems.append(where + f"<{included}> is the system's: only platform/ "
                                    "includes it")
                continue
            if "layers" not in which:
                continue
            target = top_folder(root, path, included)
            if target in ANYTHING:
                problems.append(where + f'"{included}" is of {target}/, which the program '
                                "never includes")
            elif target == TOOLS and top != TOOLS:
                problems.append(where + f'"{included}" is of tools/, above every layer')
            elif target in RANK and top in RANK and RANK[target] > RANK[top]:
                if (shown, included) in known:
                    unseen.discard((shown, included))
                else:
                    problems.append(where + f'"{included}": {top}/ is below {target}/')
    if "layers" in which:
        problems += [f'{f}: no longer includes "{i}": take it off KNOWN' for f, i in sorted(unseen)]
    # A tree the check cannot see into would pass whatever it held.
    for top, count in seen.items():
        if count == 0:
            problems.append(f"{top}/ holds no source to check: is the layer list out of date?")
    return problems


def self_test():
    """The check on a small tree with one fault of each kind, and on one without."""
    tree = {
        "app/a.cpp": '#include "frame/f.h"\n#include "platform/p.h"\n#include <vector>\n',
        "frame/f.h": '#include "ui/u.h"\n',
        "ui/u.h": "",
        "desktop/d.h": "",
        "water/w.h": "",
        "pictures/p.cpp": '#include "water/w.h"\n',  # up one layer
        "settings/s.h": "#include <sys/stat.h>\n",  # the system outside platform/
        "gfx/g.h": "#  include <QImage>\n",  # Qt outside platform/
        "store/s.h": '#include "tests/t.h"\n',  # the tests from the program
        "kernels/k.h": "#include <immintrin.h>\n",
        "platform/p.h": "#include <unistd.h>\n#include <xcb/xcb.h>\n",
        "tools/t/main.cpp": '#include "app/a.cpp"\n#include "local.h"\n',
        "tools/t/local.h": '#include "../../platform/p.h"\n',
        "tests/t.h": '#include "app/a.cpp"\n#include <unistd.h>\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for name, text in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        found = check(root, {"layers", "system"})
        expected = ["pictures/p.cpp:1:", "settings/s.h:1:", "gfx/g.h:1:", "store/s.h:1:"]
        ok = len(found) == len(expected) and all(
            any(p.startswith(e) for p in found) for e in expected)
        if not ok:
            print("the check missed a fault or saw one that is not there:", *found, sep="\n  ")
            return 1
        known = {("pictures/p.cpp", "water/w.h")}
        if len(check(root, {"layers", "system"}, known)) != len(expected) - 1:
            print("a known fault was not set aside")
            return 1
        with open(os.path.join(root, "pictures/p.cpp"), "w") as f:
            f.write('#include "settings/s.h"\n')
        for name in ("settings/s.h", "gfx/g.h", "store/s.h"):
            os.remove(os.path.join(root, name))
            open(os.path.join(root, name), "w").close()
        found = check(root, {"layers", "system"})
        if found:
            print("a sound tree was found at fault:", *found, sep="\n  ")
            return 1
        if len(check(root, {"layers"}, known)) != 1:
            print("a known fault that is gone was not reported")
            return 1
    print("the check finds each kind of fault, and none in a sound tree")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) < 3 or not set(argv[2:]) <= {"layers", "system"}:
        print(__doc__)
        return 2
    root = os.path.abspath(argv[1])
    problems = check(root, set(argv[2:]), KNOWN)
    for p in problems:
        print(p)
    if problems:
        return 1
    count = sum(1 for _ in sources(root))
    print(f"{count} files of {', '.join(CHECKED)}: {' and '.join(argv[2:])} hold")
    if "layers" in argv[2:]:
        for f, i in sorted(KNOWN):
            print(f'known, waiting for its fix: {f} includes "{i}"')
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
