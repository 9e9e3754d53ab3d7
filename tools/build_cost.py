#!/usr/bin/env python3
"""Measures what a cold build costs, commit against commit.

Each commit named (default HEAD; what is committed, not the work tree) is cloned into a scratch
folder and built there from nothing by tools/build.sh: the CI build type, ccache off,
VELMORA_COST_CORES compile jobs (default 2) pinned to as many cores of its own. Several commits build side by side, each on its own cores, so that
whatever else loads the machine loads them alike. For each commit the report gives the CPU seconds
(user + system) and the wall time of the whole build, the largest resident memory of one compiler
run, and where the time went, summed from the build's .ninja_log by kind of work.

    tools/build_cost.py [--cores N] [--keep FOLDER] [--cmake=ARGUMENT ...] [COMMIT ...]
    tools/build_cost.py --report BUILD_FOLDER     (the breakdown of a build already made)

Each --cmake argument goes to the configuration of every build, for example
--cmake=-DCMAKE_CXX_FLAGS_CI="-O0 -DNDEBUG" to see what the build costs without optimisation.
"""
import argparse
import collections
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))

# Kinds of work, in the order the report lists them.
KINDS = [
    "libraries' batches",
    "tests' batches",
    "benchmarks' batch",
    "meta-object code (automoc and its collections)",
    "QML glue (cache, type registration, resources)",
    "precompiled headers",
    "links",
    "other",
]


def edges(ninja_log):
    """Yields (milliseconds, outputs) for each edge of the newest build in a .ninja_log.

    The log has a line per output; the outputs of one edge share its start, end and command hash,
    and an output built again later appears again (the last line counts).
    """
    newest = {}
    with open(ninja_log, encoding="utf-8") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            start, end, _, output, command_hash = fields
            newest[output] = (int(start), int(end), command_hash)
    grouped = collections.defaultdict(list)
    for output, key in newest.items():
        grouped[key].append(output)
    for (start, end, _), outputs in grouped.items():
        yield end - start, outputs


def kind_of(outputs):
    objects = [o for o in outputs if o.endswith(".o")]
    if objects:
        path = objects[0]
        if "_autogen/" in path:
            return KINDS[3]
        if "qmlcache" in path or "qmltyperegistrations" in path or "/.rcc/" in path or "qrc_" in path:
            return KINDS[4]
        if path.startswith("tests/"):
            return KINDS[1]
        if path.startswith("bench/"):
            return KINDS[2]
        return KINDS[0]
    if any(o.endswith("_autogen/timestamp") for o in outputs):
        return KINDS[3]
    if any(".gch" in o or "cmake_pch" in o for o in outputs):
        return KINDS[5]
    if any("qmlcache" in o or "/.rcc/" in o or o.endswith((".qml", ".qmltypes", ".qrc")) for o in outputs):
        return KINDS[4]
    if any(o.endswith((".a", ".so")) or "." not in os.path.basename(o) for o in outputs):
        return KINDS[6]
    return KINDS[7]


def breakdown(build):
    """Seconds and edge counts per kind of work, from the build folder's .ninja_log."""
    seconds = collections.Counter()
    counts = collections.Counter()
    for milliseconds, outputs in edges(os.path.join(build, ".ninja_log")):
        kind = kind_of(outputs)
        seconds[kind] += milliseconds / 1000
        counts[kind] += 1
    return seconds, counts


def print_breakdown(build, out=sys.stdout):
    seconds, counts = breakdown(build)
    total = sum(seconds.values())
    for kind in KINDS:
        if counts[kind]:
            print(f"  {seconds[kind]:8.1f} s  {counts[kind]:5d} steps  {kind}", file=out)
    print(f"  {total:8.1f} s  {sum(counts.values()):5d} steps  in all (each step's own wall time)", file=out)


def wall(seconds):
    return f"{int(seconds // 60)}:{seconds % 60:04.1f}"


def measure(commits, cores, keep, cmake_arguments):
    available = sorted(os.sched_getaffinity(0))
    if len(available) < cores * len(commits):
        sys.exit(f"build_cost.py: {cores} cores for each of {len(commits)} commits are "
                 f"{cores * len(commits)} cores; this process may use {len(available)}")
    resolved = []
    for commit in commits:
        sha = subprocess.run(["git", "-C", ROOT, "rev-parse", "--verify", "--quiet", f"{commit}^{{commit}}"],
                             capture_output=True, text=True).stdout.strip()
        if not sha:
            sys.exit(f"build_cost.py: {commit} names no commit of {ROOT}")
        resolved.append((commit, sha))
    scratch = keep or tempfile.mkdtemp(prefix="velmora-build-cost-")
    os.makedirs(scratch, exist_ok=True)
    runs = []
    try:
        for index, (commit, sha) in enumerate(resolved):
            folder = os.path.join(scratch, f"{index}-{sha[:12]}")
            if os.path.exists(folder):
                sys.exit(f"build_cost.py: {folder} exists already; name another --keep folder")
            subprocess.run(["git", "clone", "--quiet", "--no-checkout", ROOT, folder], check=True)
            subprocess.run(["git", "-C", folder, "checkout", "--quiet", sha], check=True)
            pinned = available[index * cores:(index + 1) * cores]
            environment = dict(os.environ, CCACHE_DISABLE="1", VELMORA_BUILD_TYPE="CI",
                               VELMORA_BUILD_JOBS=str(cores))
            environment.pop("VELMORA_BUILD_DIR", None)
            log = open(os.path.join(scratch, f"{index}-{sha[:12]}.log"), "w", encoding="utf-8")
            started = time.monotonic()
            process = subprocess.Popen(["bash", os.path.join(folder, "tools", "build.sh"), *cmake_arguments],
                                       cwd=folder,
                                       env=environment, stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True, preexec_fn=lambda cpus=pinned: os.sched_setaffinity(0, cpus))
            runs.append({"commit": commit, "sha": sha, "folder": folder, "log": log, "process": process,
                         "started": started, "cores": pinned})
            print(f"build_cost.py: building {commit} ({sha[:12]}) on cores "
                  f"{','.join(map(str, pinned))} in {folder}", file=sys.stderr)
        # Each build's wall time ends when that build ends, whichever ends first.
        waiting = {run["process"].pid: run for run in runs}
        while waiting:
            pid, status, usage = os.wait4(-1, 0)
            run = waiting.pop(pid, None)
            if run is None:
                continue
            run["wall"] = time.monotonic() - run["started"]
            run["status"] = os.waitstatus_to_exitcode(status)
            run["process"].returncode = run["status"]
            run["usage"] = usage
            run["log"].close()
        for run in runs:
            usage = run["usage"]
            print(f"{run['commit']} ({run['sha'][:12]}), {len(run['cores'])} cores:")
            if run["status"] != 0:
                print(f"  the build failed (exit {run['status']}); its output: {run['log'].name}")
                continue
            print(f"  {usage.ru_utime + usage.ru_stime:8.0f} CPU-s ({usage.ru_utime:.0f} user + "
                  f"{usage.ru_stime:.0f} system), {wall(run['wall'])} wall, largest step "
                  f"{usage.ru_maxrss / 1024 / 1024:.2f} GB")
            print_breakdown(os.path.join(run["folder"], "build"))
    finally:
        for run in runs:
            if run["process"].poll() is None:
                os.killpg(run["process"].pid, signal.SIGKILL)
                run["process"].wait()
        # A failed build keeps its clone and output to be read.
        failed = any(run.get("status", 1) != 0 for run in runs)
        if not keep and (not runs or not failed):
            shutil.rmtree(scratch, ignore_errors=True)
        elif not keep:
            print(f"build_cost.py: the clones and their output stay in {scratch}", file=sys.stderr)
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("commits", nargs="*", default=["HEAD"], metavar="COMMIT")
    parser.add_argument("--cores", type=int, default=int(os.environ.get("VELMORA_COST_CORES", "2")))
    parser.add_argument("--keep", metavar="FOLDER", help="build in FOLDER and keep the clones")
    parser.add_argument("--cmake", action="append", default=[], metavar="ARGUMENT",
                        help="an argument for the configuration of each build")
    parser.add_argument("--report", metavar="BUILD_FOLDER", help="only the breakdown of a build made already")
    arguments = parser.parse_args()
    if arguments.report:
        if not os.path.isfile(os.path.join(arguments.report, ".ninja_log")):
            sys.exit(f"build_cost.py: {arguments.report} has no .ninja_log")
        print_breakdown(arguments.report)
        return 0
    if arguments.cores < 1:
        sys.exit("build_cost.py: --cores must be at least 1")
    return measure(arguments.commits, arguments.cores, arguments.keep, arguments.cmake)


if __name__ == "__main__":
    sys.exit(main())
