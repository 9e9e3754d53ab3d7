#!/usr/bin/env python3
"""Checks that rebuilding a precompiled header hits ccache, and so does a source compiled with it.

    tools/check_pch_cache.py [BUILD_FOLDER]     (default build/, configured with ccache found)

For each precompiled header of the build, and the quickest source compiled with it, the check
builds both twice with a private, empty ccache folder, each time after touching the header's list of
headers (so that ninja compiles both again, over the files the run before wrote). The first round
fills the cache; the second must find both there. A compile that misses in the second round
would miss in every rebuild of a build folder, and with it every batch compiled with that header.
Exits 1 naming the misses. Each round compiles the header and one batch: about a minute.
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from build_cost import timed_edges  # noqa: E402


def ninja(build, *arguments, env=None):
    return subprocess.run(["ninja", "-C", build, *arguments], capture_output=True, text=True, env=env, check=True).stdout


def headers(build):
    """The precompiled headers' outputs (paths relative to the build folder)."""
    found = []
    for line in ninja(build, "-t", "targets", "all").splitlines():
        output = line.split(":")[0]
        if output.endswith(".hxx.gch"):
            found.append(output)
    return found


def quickest_user(build, header, seconds):
    """The object compiled with header that took the least time in the last build."""
    users, reading = [], False
    for line in ninja(build, "-t", "query", header).splitlines():
        stripped = line.strip()
        if stripped == "outputs:":
            reading = True
        elif stripped.endswith(":"):
            reading = False
        elif reading and stripped.endswith(".o"):
            users.append(stripped)
    if not users:
        return None
    return min(users, key=lambda user: seconds.get(user, float("inf")))


def statistics(env):
    result = subprocess.run(["ccache", "--print-stats"], capture_output=True, text=True, env=env, check=True).stdout
    counts = {}
    for line in result.splitlines():
        name, _, value = line.partition("\t")
        if value.isdigit():
            counts[name] = int(value)
    return counts


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    seconds = {}
    for start, end, outputs in timed_edges(os.path.join(build, ".ninja_log")):
        for output in outputs:
            seconds[output] = (end - start) / 1000
    pairs = []
    for header in headers(build):
        user = quickest_user(build, header, seconds)
        if user:
            pairs.append((header, user))
    if not pairs:
        print(f"no precompiled header in {build}", file=sys.stderr)
        return 2
    failed = False
    with tempfile.TemporaryDirectory(prefix="pch-ccache-") as cache:
        env = dict(os.environ, CCACHE_DIR=cache)
        env.pop("CCACHE_DISABLE", None)
        for header, user in pairs:
            listing = os.path.join(build, header[: -len(".gch")])
            for round_ in (1, 2):
                os.utime(listing)
                subprocess.run(["ccache", "-z"], capture_output=True, env=env, check=True)
                ninja(build, header, user, env=env)
                counts = statistics(env)
                hits = counts.get("direct_cache_hit", 0) + counts.get("preprocessed_cache_hit", 0)
                misses = counts.get("cache_miss", 0)
                print(f"round {round_}: {hits} hits, {misses} misses  ({header}, {user})")
            if misses or hits < 2:
                print(f"FAIL: rebuilding {header} and {user} missed the cache", file=sys.stderr)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
