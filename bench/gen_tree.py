#!/usr/bin/env python3
"""Writes a synthetic working tree with a saved wumbix state beside it.

  gen_tree.py ROOT FILES [PER_DIR]

The same FILES and PER_DIR (files a directory on average, 25 by default) always give the same
tree and state. The tree holds FILES visible files in
directories up to six deep, some dot-directories (whose contents the scan never sees), and some
file names shared by several directories. The state (.wumbix) is written directly in the
node-cache and layer-file formats: a record for every visible directory and for the first file of
each name, the special doodles, abstract doodles, and user layers linking a sample of them
(one layer nested in another). A tree already generated with the same FILES is left as it is.
"""

import os
import shutil
import struct
import sys
import time

MAX_DEPTH = 6
FILES_PER_DIR = 25
SHARED_NAMES = ["README.md", "notes.md", "index.txt", "todo.txt", "Makefile", "main.c",
                "plan.md", "draft.txt", "data.csv", "config.ini"]


class Rng:
    """xorshift64*, so that the tree does not depend on the Python version."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        x = self.state
        x ^= (x >> 12)
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= (x >> 27)
        self.state = x
        return ((x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF) % n


def make_dirs(rng, files, per_dir):
    """Directory paths (relative), parents before children; hidden ones marked."""
    dirs = [("", 0, False)]  # (path, depth, hidden)
    for i in range(max(1, files // per_dir)):
        parent, depth, hidden = dirs[rng.below(len(dirs))]
        if depth >= MAX_DEPTH:
            parent, depth, hidden = dirs[0]
        name = ".cache-%d" % i if i % 50 == 49 else "dir-%d" % i
        path = parent + "/" + name if parent else name
        dirs.append((path, depth + 1, hidden or name.startswith(".")))
    return dirs


def make_files(rng, files, dirs):
    visible = [d for d in dirs if not d[2]]
    hidden = [d for d in dirs if d[2]]
    paths = []
    for i in range(files):
        parent = visible[rng.below(len(visible))][0]
        name = SHARED_NAMES[rng.below(len(SHARED_NAMES))] if i % 20 == 0 else "f-%d.txt" % i
        paths.append(parent + "/" + name if parent else name)
    extra = [d[0] + "/hidden-%d.txt" % j for d in hidden for j in range(5)]
    return paths, extra


def write_tree(root, dirs, paths, extra):
    for path, _, _ in dirs[1:]:
        os.makedirs(os.path.join(root, path), exist_ok=True)
    for path in paths + extra:
        with open(os.path.join(root, path), "w") as f:
            f.write("x\n")


def records(dirs, paths, ideas, topics):
    """(path, flags) per doodle, the first path of an id winning."""
    out, seen = [], set()

    def add(path, flags):
        name = path.rsplit("/", 1)[-1]
        if name not in seen:
            seen.add(name)
            out.append((path, flags))

    for special, flags in (("origin", 1), ("base", 3), ("meta", 3)):
        add(".wumbix/" + special, flags)
    for path, _, hidden in dirs[1:]:
        if not hidden:
            add(path, 4)
    for path in paths:
        add(path, 0)
    for idea in ideas:
        add(".wumbix/" + idea, 1)
    for topic in topics:
        add(".wumbix/" + topic, 3)
    return out


def write_node_cache(state, recs):
    stamp = struct.pack("<qq", time.time_ns(), 0)
    with open(os.path.join(state, "node-cache"), "wb") as f:
        f.write(b"0.0," + stamp + b"\n")
        for path, flags in recs:
            f.write(("%s,%d\n" % (path, flags)).encode())


def write_layers(rng, state, ids, topics):
    """Each layer a chain through a sample of ids; topic-1 lies inside topic-0."""
    connectome = os.path.join(state, "connectome")
    per_layer = max(10, len(ids) // 50)
    for index, topic in enumerate(topics):
        members = [ids[rng.below(len(ids))] for _ in range(per_layer)]
        if index == 0 and len(topics) > 1:
            members.append(topics[1])
        links = {}
        for a, b in zip(members, members[1:]):
            if a != b:
                links.setdefault(a, set()).add(b)
                links.setdefault(b, set()).add(a)
        with open(os.path.join(connectome, topic), "w") as f:
            for member, neighbours in links.items():
                f.write(",".join([member] + sorted(neighbours)) + "\n")


def generate(root, files, per_dir=FILES_PER_DIR):
    stamp_path = os.path.join(root, ".bench-stamp")
    stamp = str(files) if per_dir == FILES_PER_DIR else "%d/%d" % (files, per_dir)
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    rng = Rng(files)
    dirs = make_dirs(rng, files, per_dir) if files else [("", 0, False)]
    paths, extra = make_files(rng, files, dirs) if files else ([], [])
    write_tree(root, dirs, paths, extra)
    ideas = ["idea-%d" % i for i in range(files // 100)]
    topics = ["topic-%d" % i for i in range(2 + files // 20000)] if files else []
    state = os.path.join(root, ".wumbix")
    for sub in ("", "connectome", "geometer"):
        os.makedirs(os.path.join(state, sub), exist_ok=True)
    recs = records(dirs, paths, ideas, topics)
    write_node_cache(state, recs)
    ids = [p.rsplit("/", 1)[-1] for p, _ in recs]
    write_layers(rng, state, ids, topics)
    with open(stamp_path, "w") as f:
        f.write(stamp)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: gen_tree.py ROOT FILES [PER_DIR]")
    per_dir = int(sys.argv[3]) if len(sys.argv) == 4 else FILES_PER_DIR
    generate(sys.argv[1], int(sys.argv[2]), per_dir)


if __name__ == "__main__":
    main()
