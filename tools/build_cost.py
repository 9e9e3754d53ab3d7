#!/usr/bin/env python3
"""Measures what a cold build costs, commit against commit.

Each commit named (default HEAD; what is committed, not the work tree) is cloned into a scratch
folder and built there from nothing by tools/build.sh: the CI build type, ccache off,
VELMORA_COST_CORES compile jobs (default 2) pinned to as many cores of its own. Several commits build side by side, each on its own cores, so that
whatever else loads the machine loads them alike. For each commit the report gives the CPU seconds
(user + system) and the wall time of the whole build, the largest resident memory of one compiler
run, and where the time went, summed from the build's .ninja_log by kind of work.

    tools/build_cost.py [--cores N] [--keep FOLDER] [--cmake=ARGUMENT ...] [COMMIT ...]
    tools/build_cost.py --report BUILD_FOLDER [--steps FILE]    (the breakdown of a build already made)

Each report also names the largest steps, how long how many steps ran side by side, and the
longest chain of steps: the steps, each waiting for the one before, that set the wall time.

A step's wall time is stretched by whatever else runs on the machine (a library's batch that takes
40 processor-seconds can take 110 s of wall time at a load of 40), so each build also records the
processor time of every compile (cmake/compile_launcher.sh writes it to the file that
VELMORA_STEP_CPU_LOG names) and the report ranks the compiles by it. The compiles are almost all
of a build's processor time; the rest (moc, the QML tools, links) is the whole build's figure less
theirs. --steps names such a file for --report.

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


def timed_edges(ninja_log):
    """(start ms, end ms, outputs) for each edge of the newest build in a .ninja_log, by start.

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
    return sorted((start, end, outputs) for (start, end, _), outputs in grouped.items())


def edges(ninja_log):
    """Yields (milliseconds, outputs) for each edge of the newest build in a .ninja_log."""
    for start, end, outputs in timed_edges(ninja_log):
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


def concurrency(steps):
    """Milliseconds of the build during which exactly n steps ran, for each n."""
    changes = collections.Counter()
    for start, end, _ in steps:
        changes[start] += 1
        changes[end] -= 1
    spans = collections.Counter()
    running, since = 0, None
    for moment in sorted(changes):
        if since is not None and running:
            spans[running] += moment - since
        running += changes[moment]
        since = moment
    return spans


def step_inputs(build, outputs):
    """{output: (rule, inputs)} for the steps that make outputs, as ninja's query names them:
    explicit, implicit and order-only inputs alike (headers found through depfiles are not among
    them). One ninja run answers for all of them."""
    answers = {}
    if not outputs:
        return answers
    result = subprocess.run(["ninja", "-C", build, "-t", "query", *outputs], capture_output=True, text=True)
    current, reading = None, False
    for line in result.stdout.splitlines():
        stripped = line.strip()
        if not line.startswith(" ") and stripped.endswith(":"):
            current, reading = stripped[:-1], False
            answers[current] = (None, [])
            continue
        if current is None:
            continue
        if stripped.startswith("input:"):
            answers[current] = (stripped[len("input:"):].strip(), [])
            reading = True
            continue
        if stripped.endswith(":"):
            reading = False
            continue
        if reading:
            answers[current][1].append(stripped.lstrip("|").strip())
    return answers


def longest_chain(build, steps):
    """The chain of steps that ended the build: from the step that ended last, back through the
    input each step waited for last (the one whose step ended last), to a step that waited for
    none. Phony targets (a target's order-only dependencies) stand for their own inputs. Each entry
    is (start ms, end ms, outputs)."""
    by_output = {}
    for step in steps:
        for output in step[2]:
            by_output[os.path.normpath(os.path.join(build, output))] = step
    known = {}

    def logged(name):
        return by_output.get(os.path.normpath(os.path.join(build, name)))

    def expand(names):
        """The logged steps that names stand for, through phony targets, each step once."""
        found, seen, pending = {}, set(), list(names)
        while pending:
            unknown = [name for name in pending if logged(name) is None and name not in known]
            known.update(step_inputs(build, unknown))
            following = []
            for name in pending:
                if name in seen:
                    continue
                seen.add(name)
                step = logged(name)
                if step is not None:
                    found[id(step)] = step
                    continue
                rule, inputs = known.get(name, (None, []))
                if rule == "phony":
                    following.extend(inputs)
            pending = following
        return list(found.values())

    chain = []
    step = max(steps, key=lambda s: s[1], default=None)
    seen = set()
    while step is not None and id(step) not in seen:
        seen.add(id(step))
        chain.append(step)
        _, inputs = step_inputs(build, [step[2][0]]).get(step[2][0], (None, []))
        waited = [found for found in expand(inputs) if found[1] <= step[0] + 1]
        step = max(waited, key=lambda s: s[1], default=None)
    return list(reversed(chain))


def print_schedule(build, out=sys.stdout, largest=12):
    """The largest steps, how many steps ran side by side for how long, and the longest chain."""
    steps = timed_edges(os.path.join(build, ".ninja_log"))
    if not steps:
        return
    print(f"  largest steps:", file=out)
    for start, end, outputs in sorted(steps, key=lambda s: s[0] - s[1])[:largest]:
        print(f"  {(end - start) / 1000:8.1f} s  {outputs[0]}", file=out)
    spans = concurrency(steps)
    print("  steps side by side: " + ", ".join(
        f"{count} for {spans[count] / 1000:.1f} s" for count in sorted(spans)), file=out)
    if shutil.which("ninja") and os.path.isfile(os.path.join(build, "build.ninja")):
        print("  longest chain (start, length, step):", file=out)
        for start, end, outputs in longest_chain(build, steps):
            print(f"  {start / 1000:8.1f} s {(end - start) / 1000:7.1f} s  {outputs[0]}", file=out)


def step_cpu(path):
    """[(processor seconds, output)] for each compile of a VELMORA_STEP_CPU_LOG file (the last line
    counts for an output compiled again)."""
    newest = {}
    with open(path, encoding="utf-8") as log:
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                continue
            user, system, _, output = fields
            newest[output] = float(user) + float(system)
    return [(seconds, output) for output, seconds in newest.items()]


def print_step_cpu(path, out=sys.stdout, whole=None, largest=12):
    """Processor time of the compiles by kind of work, and the largest compiles by it."""
    steps = step_cpu(path)
    seconds = collections.Counter()
    counts = collections.Counter()
    for cpu, output in steps:
        kind = kind_of([output])
        seconds[kind] += cpu
        counts[kind] += 1
    total = sum(seconds.values())
    print("  processor time of the compiles:", file=out)
    for kind in KINDS:
        if counts[kind]:
            print(f"  {seconds[kind]:8.1f} CPU-s {counts[kind]:5d} compiles  {kind}", file=out)
    print(f"  {total:8.1f} CPU-s {len(steps):5d} compiles  in all", file=out)
    if whole is not None:
        print(f"  {whole - total:8.1f} CPU-s    the other steps (moc, QML tools, links, CMake)", file=out)
    print("  largest compiles by processor time:", file=out)
    for cpu, output in sorted(steps, key=lambda step: -step[0])[:largest]:
        print(f"  {cpu:8.1f} CPU-s  {output}", file=out)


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
            steps = os.path.join(scratch, f"{index}-{sha[:12]}.steps.tsv")
            environment = dict(os.environ, CCACHE_DISABLE="1", VELMORA_BUILD_TYPE="CI",
                               VELMORA_BUILD_JOBS=str(cores), VELMORA_STEP_CPU_LOG=steps)
            environment.pop("VELMORA_BUILD_DIR", None)
            log = open(os.path.join(scratch, f"{index}-{sha[:12]}.log"), "w", encoding="utf-8")
            started = time.monotonic()
            process = subprocess.Popen(["bash", os.path.join(folder, "tools", "build.sh"), *cmake_arguments],
                                       cwd=folder,
                                       env=environment, stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True, preexec_fn=lambda cpus=pinned: os.sched_setaffinity(0, cpus))
            runs.append({"commit": commit, "sha": sha, "folder": folder, "log": log, "process": process,
                         "started": started, "cores": pinned, "steps": steps})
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
            if os.path.isfile(run["steps"]):
                print_step_cpu(run["steps"], whole=usage.ru_utime + usage.ru_stime)
            print_schedule(os.path.join(run["folder"], "build"))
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
    parser.add_argument("--steps", metavar="FILE", help="with --report: the compiles' processor times "
                        "(a VELMORA_STEP_CPU_LOG file of that build)")
    arguments = parser.parse_args()
    if arguments.report:
        if not os.path.isfile(os.path.join(arguments.report, ".ninja_log")):
            sys.exit(f"build_cost.py: {arguments.report} has no .ninja_log")
        print_breakdown(arguments.report)
        if arguments.steps:
            print_step_cpu(arguments.steps)
        print_schedule(arguments.report)
        return 0
    if arguments.cores < 1:
        sys.exit("build_cost.py: --cores must be at least 1")
    return measure(arguments.commits, arguments.cores, arguments.keep, arguments.cmake)


if __name__ == "__main__":
    sys.exit(main())
