#!/usr/bin/env python3
"""Builds the benchmark payload: four random files and four text files.

Usage: make_payload.py DIR TOTAL_MIB [PAYLOAD_ID]

The payload is reproducible: the same size and payload id give the same bytes. The
random files come from a seeded generator (incompressible); the text files are
lines of words drawn from a fixed vocabulary with a skewed distribution, so
they compress about as well as prose or source code does.
"""
import os
import random
import sys


def random_file(path, size, rng):
    with open(path, "wb") as out:
        left = size
        while left > 0:
            n = min(left, 1 << 20)
            out.write(rng.randbytes(n))
            left -= n


def vocabulary(rng):
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    words = []
    for _ in range(4096):
        length = min(12, max(1, int(rng.expovariate(0.25)) + 1))
        words.append("".join(rng.choices(letters, weights=range(26, 0, -1), k=length)))
    return words


def text_file(path, size, rng, words):
    cum = []
    total = 0.0
    for i in range(len(words)):
        total += 1.0 / (i + 1)
        cum.append(total)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            drawn = rng.choices(words, cum_weights=cum, k=200000)
            lines = []
            at = 0
            while at < len(drawn):
                n = 4 + (at * 7919) % 11
                lines.append(" ".join(drawn[at:at + n]) + ".\n")
                at += n
            data = "".join(lines).encode("ascii")[:left]
            out.write(data)
            left -= len(data)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_payload.py DIR TOTAL_MIB [PAYLOAD_ID]")
    target = sys.argv[1]
    total = int(sys.argv[2]) << 20
    payload_id = int(sys.argv[3]) if len(sys.argv) > 3 else 20261215
    each = total // 8
    rng = random.Random(payload_id)
    words = vocabulary(rng)
    os.makedirs(os.path.join(target, "random"), exist_ok=True)
    os.makedirs(os.path.join(target, "text"), exist_ok=True)
    for i in range(4):
        random_file(os.path.join(target, "random", f"random{i}.bin"), each, rng)
    for i in range(4):
        text_file(os.path.join(target, "text", f"text{i}.txt"), each, rng, words)


if __name__ == "__main__":
    main()
