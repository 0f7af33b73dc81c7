#!/usr/bin/env python3
"""What each part of a linked program costs, read from an ld link map
(-Wl,-Map=FILE): the bytes of the input sections kept in the output, summed
per archive member (or object file) and per archive, largest first.

  bench/stub_map.py build-windows/pakrun32.map            # per archive
  bench/stub_map.py build-windows/pakrun32.map --members  # per member
  bench/stub_map.py MAP --members --section .rdata        # one output section
  bench/stub_map.py --parts BEFORE.map AFTER.map          # the project's parts,
                                                          # one column per map

Sizes are of the sections as linked (before file alignment); debug sections
and the import stubs' name tables are counted as the linker reports them.
"""
import argparse
import collections
import os
import re
import sys

# " .text  0x0000000140001000  0x510 /path/lib.a(member.o)" or the same with
# the section name alone on its line and the address on the next.
ENTRY = re.compile(r"^ (\S+)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\S+)$")
CONT = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
OUTPUT = re.compile(r"^(\.\S+|\S+)\s")


def parse(path):
    """Yields (output section, input section, file, size)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    start = next((i for i, l in enumerate(lines) if l.startswith("Linker script and memory map")), 0)
    out = None
    pending = None
    for line in lines[start + 1:]:
        if line.startswith("/DISCARD/"):
            out = None
            continue
        m = OUTPUT.match(line)
        if m and not line.startswith(" "):
            out = m.group(1)
            pending = None
            continue
        if out is None:
            continue
        if pending:
            c = CONT.match(line)
            pending_name = pending
            pending = None
            if c:
                size = int(c.group(2), 16)
                if size and int(c.group(1), 16):
                    yield out, pending_name, c.group(3).strip(), size
                continue
        m = ENTRY.match(line)
        if m:
            size = int(m.group(3), 16)
            if size and int(m.group(2), 16):
                yield out, m.group(1), m.group(4).strip(), size
            continue
        n = NAME_ONLY.match(line)
        if n and not n.group(1).startswith("*"):
            pending = n.group(1)


def short(path):
    m = re.match(r"^(.*?)(\(.*\))?$", path)
    lib = os.path.basename(m.group(1))
    return lib + (m.group(2) or "")


# The project's parts, for --parts: the first pattern that an archive (or
# object) name matches names its part.
PARTS = [
    (r"^libplatform\.a$", "platform"),
    (r"^librestore\.a$", "restore engine"),
    (r"^(libstub_lib\.a|objects\.a)$", "stub (window, command line, main, resources)"),
    (r"^libstdc\+\+\.a$", "C++ library"),
    (r"^libgcc(_eh)?\.a$", "compiler support, unwinder (libgcc, libgcc_eh)"),
    (r"^libcommon\.a$", "common"),
    (r"^libcodecs\.a$", "codecs"),
    (r"^libsfx\.a$", "sfx"),
    (r"", "mingw start-up, C run-time, import tables"),
]


def part_of(archive):
    return next(name for pattern, name in PARTS if re.search(pattern, archive))


def parts_table(maps):
    columns = []
    for path in maps:
        sums = collections.Counter()
        for out, _, file, size in parse(path):
            if not out.startswith(".debug"):
                sums[part_of(os.path.basename(re.sub(r"\(.*\)$", "", file)))] += size
        columns.append(sums)
    print("| part | " + " | ".join(maps) + " |")
    print("|---|" + "---:|" * len(maps))
    for _, name in PARTS:
        print(f"| {name} | " + " | ".join(f"{c[name]:,}" for c in columns) + " |")
    print("| sum of sections | " + " | ".join(f"{sum(c.values()):,}" for c in columns) + " |")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("map", nargs="+")
    ap.add_argument("--parts", action="store_true", help="the project's parts, a Markdown column per map")
    ap.add_argument("--members", action="store_true", help="per archive member, not per archive")
    ap.add_argument("--section", help="only this output section (.text, .rdata, .data, .pdata, .xdata, ...)")
    ap.add_argument("--top", type=int, default=40)
    args = ap.parse_args()
    if args.parts:
        return parts_table(args.map)
    if len(args.map) != 1:
        ap.error("one map, or --parts with several")
    args.map = args.map[0]
    sums = collections.Counter()
    by_section = collections.Counter()
    for out, _, path, size in parse(args.map):
        if out.startswith(".debug"):
            continue
        if args.section and out != args.section:
            continue
        key = short(path) if args.members else os.path.basename(re.sub(r"\(.*\)$", "", path))
        sums[key] += size
        by_section[out] += size
    total = sum(sums.values())
    print(f"{'bytes':>9}  part")
    for key, size in sums.most_common(args.top):
        print(f"{size:>9}  {key}")
    print(f"{total:>9}  total")
    if not args.section:
        print("per output section: " + ", ".join(f"{k} {v}" for k, v in by_section.most_common()))


if __name__ == "__main__":
    sys.exit(main())
