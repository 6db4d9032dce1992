#!/usr/bin/env python3
"""Random REPL sessions against a built wumbix, to find lines that crash it or harm the state.

A seeded generator writes lines from every command word and alias in command_words.txt (beside
this script), with names the program must refuse, ids of the workspace, missing and extra
arguments, and answers to the questions that commands ask. Each session pipes one batch of lines
into wumbix (plain mode) in a generated working tree, and then checks that:
  - the process ended normally (no signal, status 0, or 9 for a save it reported as failed);
    no sanitizer report and no "Error: " line from the dispatcher's last guard;
  - the REPL was still alive at the end of the batch (its last lines were still run);
  - the state it left loads again, and its node cache starts with a valid header;
  - nothing outside the working tree was written: the sandbox around the tree (a home directory,
    a directory that a link in the tree points to, the sandbox itself) is unchanged.
It prints "N sessions, M lines, P problems" and keeps each problem's input for replay.
The same seed always gives the same lines.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
VERSION_TEXT = "2025.alpha.5"
ANSWERS = ["", "y", "n", "Y", "1", "2", "3", "yes", " y"]
HOSTILE = ["..", ".", "../escape", "../../escape", "a/b", "/abs", "-", "--", "", "x" * 256,
           "x" * 255, "a,b", "back\\slash", "\\", ",", "tab\there", "ünï", "\x1b[31m", "%s%n",
           "origin", "base", "meta", ".wumbix", ".hidden", "linked", "*", "?", "~"]


def load_words():
    commands, sub = [], {}
    current = None
    for line in (HERE / "command_words.txt").read_text().splitlines():
        if line.startswith("#sub "):
            current = sub.setdefault(line.split()[1], [])
        elif line.startswith("#") or not line.strip():
            continue
        elif current is None:
            commands.append(line.split())
        else:
            current.extend(line.split())
    return commands, sub


def make_tree(tree, outside):
    """A small working tree with awkward names, a hidden directory and links."""
    files = ["README.txt", "notes/plan.md", "notes/ideas.md", "src/main.cpp",
             "src/util/helper.h", "with space.txt", "comma,name.txt", "back\\slash.txt",
             "ünïcode.md", ".hidden/secret", "notes/deep/er/still.txt", "dup/plan.md"]
    for name in files:
        path = tree / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(name + "\n")
    (tree / "empty").mkdir()
    os.symlink(outside, tree / "linked")
    os.symlink(tree / "nowhere", tree / "dangling")


def node_cache_ids(tree):
    try:
        data = (tree / ".wumbix" / "node-cache").read_bytes()
    except OSError:
        return []
    ids = []
    for line in data[21:].split(b"\n"):
        path = line.rsplit(b",", 1)[0]
        ids.append(path.rsplit(b"/", 1)[-1].decode("utf-8", "replace"))
    return [i for i in ids if i]


def make_line(rng, commands, sub, ids):
    words = rng.choice(commands)
    word = rng.choice(words)
    def name():
        return rng.choice(ids) if ids and rng.random() < 0.7 else rng.choice(HOSTILE)

    args = []
    if words[0] in sub and rng.random() < 0.7:
        for _ in range(rng.randint(1, 3)):
            args.append(rng.choice(sub[words[0]]))
            if rng.random() < 0.5:
                args.append(name())
    for _ in range(rng.choice([0, 0, 1, 1, 2, 2, 3, 5])):
        args.append(name() if rng.random() < 0.9 else str(rng.randint(-9, 99)))
    if words[0] == "quit" and not args:
        args.append("now")  # only a bare quit word ends the loop; the batch must run to its end
    sep = "  " if rng.random() < 0.05 else " "
    line = sep.join([word] + args)
    if rng.random() < 0.05:
        line += " "
    lines = [line]
    if words[0] in ("quit", "merge", "refresh", "delete", "purge") or rng.random() < 0.1:
        lines.append(rng.choice(ANSWERS))
    return lines


def snapshot(root, tree):
    """Every entry below root but tree and its contents, with type, size and modification time."""
    seen = {}
    for dirpath, dirnames, filenames in os.walk(root):
        here = Path(dirpath)
        if here == tree:
            dirnames[:] = []
            continue
        for name in dirnames + filenames:
            path = here / name
            if path == tree:
                continue  # its own time changes with what it holds
            st = path.lstat()
            seen[str(path.relative_to(root))] = (st.st_mode, st.st_size, st.st_mtime_ns)
    return seen


def guard_reached(out):
    for line in out.replace("\r", "\n").split("\n"):
        # "Error: could not ..." is how commands report a refused step on disk.
        if line.startswith("Error: ") and not line.startswith("Error: could not "):
            return True
    return False


def run(binary, tree, env, text, timeout=60):
    return subprocess.run([binary], cwd=tree, env=env, input=text.encode("utf-8", "replace"),
                          capture_output=True, timeout=timeout)


def check_session(binary, tree, env, result, before, after, sandbox):
    problems = []
    out = result.stdout.decode("utf-8", "replace")
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode not in (0, 9):
        problems.append(f"exit status {result.returncode}")
    if "Sanitizer" in err or "runtime error" in err:
        problems.append("sanitizer report: " + err[:400])
    if guard_reached(out):
        problems.append("the dispatcher's guard caught an exception")
    if VERSION_TEXT not in out[-3000:]:
        problems.append("the REPL did not reach the end of its batch")
    if before != after:
        changed = sorted(set(before.items()) ^ set(after.items()))
        problems.append(f"written outside the tree: {changed[:5]}")
    for name in ("escape", "abs"):
        if (sandbox.parent / name).exists() or Path("/" + name).exists():
            problems.append(f"a file {name} appeared outside the sandbox")
    header = (tree / ".wumbix" / "node-cache").read_bytes()[:4]
    if header != b"0.0,":
        problems.append(f"node-cache header {header!r}")
    # "1" answers a missing-files question, if the start-up refresh asks one.
    reload = run(binary, tree, env, "1\nversion\nversion\n")
    reload_out = reload.stdout.decode("utf-8", "replace")
    if reload.returncode != 0 or "Unable to load" in reload.stderr.decode("utf-8", "replace") \
            or VERSION_TEXT not in reload_out:
        problems.append(f"the saved state does not load (status {reload.returncode})")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", default="build/wumbix")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sessions", type=int, default=60)
    parser.add_argument("--lines", type=int, default=80, help="lines per session")
    parser.add_argument("--fresh-every", type=int, default=10,
                        help="sessions on one workspace before a new one is generated")
    parser.add_argument("--root", help="where the sandbox goes (default: a new temp directory)")
    parser.add_argument("--keep", action="store_true", help="keep the sandbox afterwards")
    opts = parser.parse_args()

    binary = str(Path(opts.binary).resolve())
    commands, sub = load_words()
    rng = random.Random(opts.seed)
    root = Path(opts.root or tempfile.mkdtemp(prefix="wumbix-driver-")).resolve()
    sandbox = root / f"sandbox-{opts.seed}"
    shutil.rmtree(sandbox, ignore_errors=True)
    (sandbox / "home").mkdir(parents=True)
    (sandbox / "outside").mkdir()
    (sandbox / "outside" / "keep.txt").write_text("outside the tree\n")
    (sandbox / "bin").mkdir()
    opener = sandbox / "bin" / "xdg-open"
    opener.write_text("#!/bin/sh\nexit 0\n")
    opener.chmod(0o755)
    tree = sandbox / "tree"
    env = {"PATH": f"{sandbox / 'bin'}:/usr/bin:/bin", "HOME": str(sandbox / "home"),
           "EDITOR": "true", "LANG": "C.UTF-8", "TERM": "dumb",
           "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "halt_on_error=1"),
           "UBSAN_OPTIONS": os.environ.get("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1")}

    total_lines = 0
    problems = []
    for session in range(opts.sessions):
        if session % opts.fresh_every == 0:
            shutil.rmtree(tree, ignore_errors=True)
            tree.mkdir()
            make_tree(tree, sandbox / "outside")
            subprocess.run([binary, "init"], cwd=tree, env=env, capture_output=True, check=True)
        ids = node_cache_ids(tree)
        lines = []
        while len(lines) < opts.lines:
            lines += make_line(rng, commands, sub, ids)
        lines += ["version", "version"]  # a question may take the first as its answer
        text = "\n".join(lines) + "\n"
        total_lines += len(lines)
        before = snapshot(sandbox, tree)
        try:
            result = run(binary, tree, env, text)
            after = snapshot(sandbox, tree)
            found = check_session(binary, tree, env, result, before, after, sandbox)
        except subprocess.TimeoutExpired:
            found = ["no end within 60 s"]
        for problem in found:
            replay = root / f"problem-{opts.seed}-{session}.txt"
            replay.write_text(text)
            problems.append(f"session {session}: {problem} (input: {replay})")
    if not opts.keep:
        shutil.rmtree(sandbox, ignore_errors=True)
        if not opts.root and not problems:
            shutil.rmtree(root, ignore_errors=True)
    for problem in problems:
        print(problem)
    print(f"{opts.sessions} sessions, {total_lines} lines, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
