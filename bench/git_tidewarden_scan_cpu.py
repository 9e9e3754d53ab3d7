#!/usr/bin/env python3
"""CPU of a git-tidewarden scan against git's own listing and status over the same worktrees.

Generates N repositories (default 200), each a primary checkout with one commit and one linked
worktree with one commit of its own. Each run measures, one after the other on the same data:
  baseline: `git worktree list --porcelain` in every repository plus `git status --porcelain` in
            every linked worktree (the checkouts the scan inspects), and again with a status in
            every primary checkout too;
  scan:     the launcher's scan as the probe starts it (no sizes);
  earlier:  with $BASELINE_SCRIPT (another git-tidewarden.js), that script the same way on node.
Prints the median user+system CPU seconds of each over $RUNS runs (default 5), the ratios, and the
git processes each scan starts per worktree (counted once through a git wrapper on PATH).

Usage: bench/git_tidewarden_scan_cpu.py <build folder> [N]
"""

import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(commands, env):
    start = child_cpu()
    for command in commands:
        subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return child_cpu() - start


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    runs = int(os.environ.get("RUNS", "5"))
    launcher = os.path.join(build, "git-tidewarden", "git-tidewarden")
    earlier = os.environ.get("BASELINE_SCRIPT")
    git = shutil.which("git")
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL="/dev/null", GIT_AUTHOR_NAME="Bench",
               GIT_AUTHOR_EMAIL="bench@example.invalid", GIT_COMMITTER_NAME="Bench",
               GIT_COMMITTER_EMAIL="bench@example.invalid", GIT_OPTIONAL_LOCKS="0", GIT_TERMINAL_PROMPT="0")
    work = tempfile.mkdtemp(prefix="tidewarden-cpu-")
    try:
        root = os.path.join(work, "root")
        repos, linked = [], []
        for i in range(1, count + 1):
            repo = os.path.join(root, f"repo{i}")
            wt = os.path.join(root, f"repo{i}-wt")
            os.makedirs(repo)
            for command in (["init", "-q", "-b", "main"], ["commit", "-q", "--allow-empty", "-m", "first"],
                            ["worktree", "add", "-q", "-b", f"topic{i}", wt]):
                subprocess.run([git, "-C", repo, *command], env=env, check=True)
            with open(os.path.join(wt, "file.txt"), "w") as f:
                f.write(f"{i}\n")
            subprocess.run([git, "-C", wt, "add", "file.txt"], env=env, check=True)
            subprocess.run([git, "-C", wt, "commit", "-q", "-m", "work"], env=env, check=True)
            repos.append(repo)
            linked.append(wt)

        scan_arguments = ["scan", root, "--json", "--buckets", "--concurrency", "1", "--no-progress",
                          "--no-squash-detect", "--no-detect-owners"]
        scanners = {"scan": [launcher, *scan_arguments]}
        if earlier:
            scanners["earlier"] = ["/usr/bin/node", "--jitless", "--no-expose-wasm", earlier, *scan_arguments]
        listing = [[git, "-C", r, "worktree", "list", "--porcelain"] for r in repos]
        baselines = {
            "baseline": listing + [[git, "-C", w, "status", "--porcelain"] for w in linked],
            "baseline, every worktree": listing + [[git, "-C", w, "status", "--porcelain"] for w in repos + linked],
        }

        # Every scanner reports the same repositories and worktrees.
        for name, command in scanners.items():
            report = json.loads(subprocess.run(command, env=env, check=True, capture_output=True).stdout)
            worktrees = sum(len(r["worktrees"]) for r in report["repos"])
            if len(report["repos"]) != count or worktrees != 2 * count or report.get("errors"):
                sys.exit(f"{name}: unexpected report: {len(report['repos'])} repositories, {worktrees} worktrees")

        # Git processes per worktree, through a wrapper that counts its starts.
        wrapper = os.path.join(work, "bin")
        os.makedirs(wrapper)
        starts = os.path.join(work, "starts")
        with open(os.path.join(wrapper, "git"), "w") as f:
            f.write(f"#!/bin/sh\necho >> '{starts}'\nexec '{git}' \"$@\"\n")
        os.chmod(os.path.join(wrapper, "git"), 0o755)
        processes = {}
        for name, command in scanners.items():
            open(starts, "w").close()
            subprocess.run(command, env=dict(env, PATH=f"{wrapper}:{env.get('PATH', '')}"), check=True,
                           stdout=subprocess.DEVNULL)
            with open(starts) as f:
                processes[name] = sum(1 for _ in f)

        samples = {name: [] for name in [*baselines, *scanners]}
        for _ in range(runs):
            for name, commands in baselines.items():
                samples[name].append(timed(commands, env))
            for name, command in scanners.items():
                samples[name].append(timed([command], env))
        medians = {name: statistics.median(values) for name, values in samples.items()}

        print(f"repositories={count} worktrees={2 * count} runs={runs}")
        print(f"baseline (worktree list per repository + status per linked worktree): {medians['baseline']:.3f} s CPU")
        print(f"baseline, every worktree (the same + status per primary checkout): {medians['baseline, every worktree']:.3f} s CPU")
        for name in scanners:
            print(f"{name}: {medians[name]:.3f} s CPU, {medians[name] / medians['baseline']:.2f}x baseline, "
                  f"{medians[name] / medians['baseline, every worktree']:.2f}x baseline of every worktree, "
                  f"{processes[name] / (2 * count):.2f} git processes per worktree")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
