#!/usr/bin/env python3
"""Times wumbix against find on synthetic working trees and prints medians and ratios.

  run.py [--binary PATH] [--baseline PATH] [--per-dir N] [--root DIR] [--runs N] [SIZE ...]

For each size (default 1000 10000 100000 files) the tree is generated once (gen_tree.py), saved
once by wumbix so that "base" and "meta" are on disk, and then, in interleaved repetitions:
  find      find ROOT -printf ''
  start     wumbix started and left without saving: load, refresh, first view, quit
  refresh   the same with one more refresh
  save      the same with one save
  baseline  with --baseline, the start run of another build, in the same turns
Peak memory is the maximum resident set of the start run, as GNU time reports it;
the empty workspace's start run is the baseline for the memory per doodle. "start cpu" is the
start run's user and system time (both threads), steadier than wall time on a busy machine.
--per-dir sets the tree's shape (files a directory on average, 25 by default).

With --navigation, the view commands on the same trees instead, timed in process by
navigation_steps (built from bench/navigation_steps.cpp, see bench/README.md) and interleaved with
find: "x origin", then "expand base", which brings the whole tree into view, then one render of
that view; "pass", one pass over the members of "base", is the reference floor of those steps.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_tree  # noqa: E402

TIME = "/usr/bin/time"
INPUTS = {
    "start": b"quit\nn\n",
    "refresh": b"refresh\nquit\nn\n",
    "save": b"save\nquit\nn\n",
}


# "pass" is a reference: one pass over the members of "base", the floor of any step that reads
# every doodle once.
NAVIGATION_STEPS = ["pass", "explore", "expand", "render"]


def timed(argv, cwd, stdin_bytes):
    """(seconds, peak KiB, exit status, cpu seconds) of one run.

    Every command runs under GNU time, find too, so that all carry the same small overhead: a
    child of this Python process would inherit its resident size as the floor of its peak.
    """
    with tempfile.NamedTemporaryFile("r") as peak_file:
        start = time.perf_counter()
        proc = subprocess.run([TIME, "-f", "%M %U %S", "-o", peak_file.name] + argv, cwd=cwd,
                              input=stdin_bytes, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        peak, user, system = peak_file.read().split()[-3:]
    return seconds, int(peak), proc.returncode, float(user) + float(system)


def doodle_count(root):
    with open(os.path.join(root, ".wumbix", "node-cache"), "rb") as f:
        return sum(1 for _ in f) - 1


def baseline_start(baseline, root, samples):
    """One start run of the baseline build, into samples["baseline"]."""
    if baseline:
        samples.setdefault("baseline", []).append(timed([baseline], root, INPUTS["start"])[0])


def measure(binary, root, runs, baseline=None):
    env_check = timed([binary], root, INPUTS["save"])
    if env_check[2] != 0:
        sys.exit("wumbix failed in %s (status %d)" % (root, env_check[2]))
    samples = {name: [] for name in ["find"] + list(INPUTS) + ["cpu"]}
    peaks = []
    for _ in range(runs):
        samples["find"].append(timed(["find", root, "-printf", ""], root, b"")[0])
        baseline_start(baseline, root, samples)
        for name, data in INPUTS.items():
            seconds, peak, status, cpu = timed([binary], root, data)
            if status != 0:
                sys.exit("wumbix %s run failed in %s (status %d)" % (name, root, status))
            samples[name].append(seconds)
            if name == "start":
                peaks.append(peak)
                samples["cpu"].append(cpu)
    result = {name: statistics.median(values) for name, values in samples.items()}
    result["peak"] = statistics.median(peaks)
    result["doodles"] = doodle_count(root)
    return result


def measure_navigation(steps_binary, root, runs):
    """Medians of find and of each navigation step, in seconds."""
    samples = {name: [] for name in ["find"] + NAVIGATION_STEPS}
    for _ in range(runs):
        samples["find"].append(timed(["find", root, "-printf", ""], root, b"")[0])
        proc = subprocess.run([steps_binary, root], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True)
        for line in proc.stdout.decode().splitlines():
            name, ms = line.split()
            samples[name].append(float(ms) / 1e3)
    return {name: statistics.median(values) for name, values in samples.items()}


def report_navigation(results):
    print("%8s %9s" % ("files", "find ms") +
          "".join(" %11s %7s" % (name + " ms", "/find") for name in NAVIGATION_STEPS))
    for size, r in results:
        print("%8d %9.1f" % (size, r["find"] * 1e3) +
              "".join(" %11.1f %7.2f" % (r[name] * 1e3, r[name] / r["find"])
                      for name in NAVIGATION_STEPS))
    by_size = dict(results)
    if 10000 in by_size and 100000 in by_size:
        print("10k -> 100k: " + ", ".join(
            "%s %.2f x" % (name, by_size[100000][name] / max(1e-9, by_size[10000][name]))
            for name in NAVIGATION_STEPS))


def report(results, baseline):
    print("%8s %8s %9s %9s %7s %10s %10s %9s %10s" %
          ("files", "doodles", "find ms", "start ms", "start/", "refresh ms", "save ms",
           "peak MiB", "B/doodle"))
    print("%8s %8s %9s %9s %7s %10s %10s %9s %10s" % ("", "", "", "", "find", "(extra)",
                                                      "(extra)", "", "(>empty)"))
    for size, r in results:
        per_doodle = (r["peak"] - baseline["peak"]) * 1024 / max(1, r["doodles"])
        print("%8d %8d %9.1f %9.1f %7.2f %10.1f %10.1f %9.1f %10.0f" %
              (size, r["doodles"], r["find"] * 1e3, r["start"] * 1e3, r["start"] / r["find"],
               (r["refresh"] - r["start"]) * 1e3, (r["save"] - r["start"]) * 1e3,
               r["peak"] / 1024, per_doodle))
    report_baseline(results)
    by_size = dict(results)
    if 10000 in by_size and 100000 in by_size:
        print("start-up 10k -> 100k: %.2f x" % (by_size[100000]["start"] / by_size[10000]["start"]))
    print("empty workspace: start %.1f ms, peak %.1f MiB" %
          (baseline["start"] * 1e3, baseline["peak"] / 1024))


def report_baseline(results):
    """Start-up against find for both builds, and the cpu time of this one."""
    for size, r in results:
        line = "%8d start cpu %.1f ms" % (size, r["cpu"] * 1e3)
        if "baseline" in r:
            line += "; baseline start %.1f ms = %.2f x find, this build %.2f x the baseline" % (
                r["baseline"] * 1e3, r["baseline"] / r["find"], r["start"] / r["baseline"])
        print(line)


def navigation(binary, args):
    steps_binary = os.path.abspath(args.steps)
    if not os.access(steps_binary, os.X_OK):
        sys.exit("no navigation_steps at %s (see bench/README.md, or pass --steps)" % steps_binary)
    results = []
    for size in args.sizes:
        root = os.path.join(args.root, "tree-%d" % size)
        gen_tree.generate(root, size)
        if timed([binary], root, INPUTS["save"])[2] != 0:
            sys.exit("wumbix failed in %s" % root)
        results.append((size, measure_navigation(steps_binary, root, args.runs)))
    report_navigation(results)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "wumbix"))
    parser.add_argument("--root", default=os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                                        "wumbix-bench"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--baseline", help="another wumbix build, timed in the same turns")
    parser.add_argument("--per-dir", type=int, default=gen_tree.FILES_PER_DIR)
    parser.add_argument("--navigation", action="store_true",
                        help="time the view commands instead of start-up, refresh and save")
    parser.add_argument("--steps", default=os.path.join(HERE, "..", "build", "navigation_steps"),
                        help="the navigation_steps program, for --navigation")
    parser.add_argument("sizes", nargs="*", type=int, default=[1000, 10000, 100000])
    args = parser.parse_args()
    if not os.access(TIME, os.X_OK):
        sys.exit("GNU time is missing: run bench/install-deps")
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("no wumbix binary at %s (build it, or pass --binary)" % binary)
    print("machine: %d cores; %d runs each, medians" % (os.cpu_count(), args.runs))
    if args.navigation:
        navigation(binary, args)
        return
    trees = {}
    shape = "" if args.per_dir == gen_tree.FILES_PER_DIR else "-per-dir-%d" % args.per_dir
    for size in [0] + args.sizes:
        trees[size] = os.path.join(args.root, "tree-%d%s" % (size, shape if size else ""))
        gen_tree.generate(trees[size], size, args.per_dir)
    other = os.path.abspath(args.baseline) if args.baseline else None
    baseline = measure(binary, trees[0], args.runs)
    results = [(size, measure(binary, trees[size], args.runs, other)) for size in args.sizes]
    report(results, baseline)


if __name__ == "__main__":
    main()
