#!/usr/bin/env python3
"""Prints one line per benchmark figure, each next to its baseline from the same run.

Reads Google Benchmark JSON reports (run with repetitions) and uses the median of each benchmark.
"""
import json
import math
import sys

# (figure, measured benchmark, baseline benchmark, counter, unit, higher is better)
FIGURES = [
    ("JSON parse", "BM_JsonParse", "BM_JsonParseBoost", "bytes_per_second", "MB/s", True),
    ("JSON write", "BM_JsonWrite", "BM_JsonWriteBoost", "bytes_per_second", "MB/s", True),
    ("content state JSON", "BM_ContentStateJsonData", "BM_ContentStateSerializeBoost", "real_time", "us", False),
    ("content state comparison bytes", "BM_ContentStateComparisonData", "BM_ContentStateSerializeBoost", "real_time",
     "us", False),
    ("content state comparison bytes, new state", "BM_ContentStateComparisonDataNewState",
     "BM_ContentStateSerializeBoost", "real_time", "us", False),
    ("Claude transcript reading", "BM_ClaudeReadSessions", "BM_ClaudeReadSessionsBoost", "bytes_per_second", "MB/s",
     True),
    ("Claude transcript peak memory", "BM_ClaudeReadSessions", "BM_ClaudeReadSessionsBoost", "peak_kB", "kB", False),
    ("Claude recent sessions scan", "BM_ClaudeRecentSessions", None, "real_time", "ms", False),
    ("Codex rollout lifecycle scan", "BM_CodexRolloutLifecycleScan", "BM_CodexRolloutReadLines", "bytes_per_second",
     "MB/s", True),
    ("hook round trip p50, 8 clients", "BM_HookListenerRoundTrip/8", "BM_HookRawServerRoundTrip/8", "p50_us", "us",
     False),
    ("hook round trip p99, 8 clients", "BM_HookListenerRoundTrip/8", "BM_HookRawServerRoundTrip/8", "p99_us", "us",
     False),
    ("hook server CPU per request, sequential", "BM_HookListenerRoundTrip/1", "BM_HookRawServerRoundTrip/1",
     "server_cpu_us_per_request", "us", False),
    ("hook server CPU per request, 8 clients", "BM_HookListenerRoundTrip/8", "BM_HookRawServerRoundTrip/8",
     "server_cpu_us_per_request", "us", False),
    ("bridge status body", "BM_StatusBody", "BM_StatusBodySerializeBoost", "real_time", "us", False),
    ("bridge status body, new state", "BM_StatusBodyNewState", "BM_StatusBodySerializeBoost", "real_time", "us", False),
    ("remote computer answer parse", "BM_RemoteSnapshotParse", "BM_RemoteSnapshotParseBoost", "bytes_per_second", "MB/s",
     True),
    ("hook throughput, 8 clients", "BM_HookListenerRoundTrip/8", "BM_HookRawServerRoundTrip/8", "requests_per_s",
     "requests/s", True),
    ("board snapshot build, 600 tasks", "BM_BoardSnapshotBuild", "BM_BoardSortTasksByDate", "real_time", "us", False),
    ("board lane sections, 500 cards", "BM_BoardLaneSections", "BM_BoardSortTasksByDate", "real_time", "us", False),
    ("storage measurement, 200,000 files", "BM_StorageMeasure", "BM_DuSx", "real_time", "ms", False),
]
# The live Codex activity over 100, 1,000 and 10,000 worktrees with half as many tasks, unchanged,
# with one task fallen quiet and with one task started, against copying and sorting the tasks.
FIGURES += [(f"live activity overlay, {what}, {count:,} worktrees", f"BM_LiveActivityOverlay{name}/{count}",
             f"BM_OverlayTasksCopySort/{count}", "real_time", "us", False)
            for name, what in (("Unchanged", "unchanged"), ("OneQuiet", "one task quiet"), ("OneStarts", "one task starts"))
            for count in (100, 1000, 10000)]
# The bucket sections and size total of 100 to 10,000 worktrees, against a copy of the same
# worktrees stably sorted by id.
FIGURES += [(f"worktree bucket sections and total, {count:,} worktrees", f"BM_WorktreeBucketSections/{count}",
             f"BM_WorktreeCopySortByID/{count}", "real_time", "us", False) for count in (100, 1000, 3000, 10000)]
# The worktree identifier of 1,000 folder paths, against one SHA-256 of the same bytes as hex text.
FIGURES += [(f"localized text, 60 keys, {what}", f"BM_LocalizedText/{arg}", f"BM_LocalizedTextResolvedEachTime/{arg}",
             "real_time", "us", False) for what, arg in (("language stored", 0), ("system language", 1))]
FIGURES += [("worktree identifier, 1,000 paths", "BM_WorktreeIdentifier", "BM_WorktreeIdentifierFloor", "real_time", "us",
             False)]
# The coordinator's refresh with 500 board threads, 50 listed threads and 1,000 worktrees with
# nothing changed, and the board listing arriving again (read afresh) over 100, 1,000 and 10,000
# worktrees, against copying and sorting the tasks.
FIGURES += [("coordinator refresh, unchanged", "BM_RefreshUnchanged", "BM_RefreshTasksCopySort", "real_time", "us",
             False)]
FIGURES += [(f"coordinator board intake, 500 threads, {count:,} worktrees", f"BM_BoardIntake/{count}",
             "BM_RefreshTasksCopySort", "real_time", "us", False) for count in (100, 1000, 10000)]
# The overview's packing of its eighteen surfaces and one resize step, against copying the layout.
FIGURES += [("overview packing, 18 surfaces", "BM_OverviewPack18", "BM_OverviewLayoutCopySort", "real_time", "us", False),
            ("overview resize step", "BM_OverviewResizeStep", "BM_OverviewLayoutCopySort", "real_time", "us", False)]
# A 512 x 512 shader frame rendered and read back, against computing the same pixels on the CPU.
FIGURES += [("shader frame 512x512, GPU render and readback", "BM_ShaderRender512", "BM_ShaderCpuUv512",
             "frames_per_s", "frames/s", True)]
# One frame of each built-in effect family at 800 x 600, against a frame whose one pass writes a colour.
FIGURES += [(f"shader effect frame 800x600, {family}", f"BM_EffectFrame_{family}", "BM_EffectClearOnlyFrame", "real_time",
             "ms", False) for family in ("GradientGrid", "Watercolor", "LavaLamp", "DarkAndStormy", "ColorStream",
                                         "SoftPrism", "MagnifiedPixels", "RollingShadows", "ToxicBloom")]
# One container chrome card's update after a resize, against QPainter filling its rounded rectangle.
FIGURES += [(f"container chrome card update, {card}", f"BM_ContainerChromeResize_{card}", f"BM_RoundedRectPaint_{card}",
             "real_time", "us", False) for card in ("360x200_1x", "800x600_1x", "800x600_2x")]
# One usage surface update (derivation and the lanes' node update), against the same numbers with no view.
FIGURES += [("aurora frame 1280x800, colour effect, OpenGL", "BM_AuroraFrameColorEffect", "BM_PlainRectangleFrame",
             "real_time", "ms", False),
            ("aurora frame 1280x800, native surface, OpenGL", "BM_AuroraFrameNative", "BM_PlainRectangleFrame",
             "real_time", "ms", False)]
# The board page with 500 tasks against a ListView showing as many rows as the page shows cards:
# build and first frame, the scene items and nodes it then holds, and one frame on OpenGL.
FIGURES += [("board page 500 tasks, build and first frame", "BM_BoardPageShownOffscreen",
             "BM_BoardAnchorListShownOffscreen", "real_time", "ms", False),
            ("board page 500 tasks, scene-graph nodes (lower bound)", "BM_BoardPageShownOffscreen",
             "BM_BoardAnchorListShownOffscreen", "nodes_at_least", "nodes", False),
            ("board page 500 tasks, items", "BM_BoardPageShownOffscreen", "BM_BoardAnchorListShownOffscreen",
             "items", "items", False),
            ("board page 500 tasks, frame, OpenGL", "BM_BoardPageFrame", "BM_BoardAnchorListFrame", "real_time", "ms",
             False)]
# The settled overview page with 18 cards against a ListView showing as many rows as the page shows
# cards: one frame on OpenGL, with surfaces inside the widget margins and with surfaces that fill
# their cards, with the aurora behind shaded at every pixel, and without the page's background; and
# the offscreen layers each draws. The aurora moves on in every frame but in the one "still" row.
# Each frame gives its wall time and the processor time of the whole process.
OVERVIEW_FRAMES = (("surfaces inside their margins", "padded:1/backdrop:1/aurora_scale:50/moves:1"),
                   ("surfaces filling their cards", "padded:0/backdrop:1/aurora_scale:50/moves:1"),
                   ("surfaces inside their margins, aurora still", "padded:1/backdrop:1/aurora_scale:50/moves:0"),
                   ("surfaces inside their margins, aurora at every pixel",
                    "padded:1/backdrop:1/aurora_scale:100/moves:1"),
                   ("surfaces inside their margins, no background", "padded:1/backdrop:0/aurora_scale:50/moves:1"))
FIGURES += [(f"overview page 18 cards, {what}, frame, OpenGL", f"BM_OverviewPageFrame18/{args}",
             "BM_OverviewAnchorListFrame", "real_time", "ms", False) for what, args in OVERVIEW_FRAMES]
FIGURES += [(f"overview page 18 cards, {what}, processor time a frame, OpenGL", f"BM_OverviewPageFrame18/{args}",
             "BM_OverviewAnchorListFrame", "cpu_time", "ms", False) for what, args in OVERVIEW_FRAMES]
FIGURES += [("overview page 18 cards, aurora at half its pixels against every pixel, frame, OpenGL",
             "BM_OverviewPageFrame18/padded:1/backdrop:1/aurora_scale:50/moves:1",
             "BM_OverviewPageFrame18/padded:1/backdrop:1/aurora_scale:100/moves:1", "real_time", "ms", False)]
FIGURES += [(f"overview page 18 cards, {what}, layers a frame", f"BM_OverviewPageFrame18/{args}", None, "layers",
             "layers", False) for what, args in OVERVIEW_FRAMES]
FIGURES += [("usage surface update, pace lanes", "BM_UsageSurfaceUpdate", "BM_UsageNumbersOnly", "real_time", "us",
             False)]
# One week's daily budget bars laid out (segments and every bar's layers), against one bar's layers.
FIGURES += [("weekly budget layout, a week of bars", "BM_DailyBudgetWeekOfBars", "BM_DailyBudgetOneBar", "real_time", "us",
             False)]

# The reset surfaces' layouts on crowded data against the same layouts on empty data: the guidance
# chart with twenty credits, the credit schedule's view model with a hundred, and the credits card
# fitted into a small widget against a large one.
FIGURES += [("reset guidance layout, 20 credits", "BM_ResetGuidanceCrowded", "BM_ResetGuidanceEmpty", "real_time",
             "us", False),
            ("reset credit schedule, 100 credits", "BM_ResetScheduleCrowded", "BM_ResetScheduleEmpty", "real_time",
             "us", False),
            ("reset credits card fit, small widget", "BM_ResetCardLayoutSmall", "BM_ResetCardLayoutLarge",
             "real_time", "us", False)]
# One ration grid update of 500 blocks (new blocks, repaint, frame), against a 10-block grid; and the
# layout of the blocks alone at both sizes.
FIGURES += [("ration grid update, 500 blocks", "BM_RationGridUpdate500", "BM_RationGridUpdate10",
             "real_time", "us", False),
            ("ration grid layout, 500 blocks", "BM_RationGridLayout500", "BM_RationGridLayout10", "real_time", "us",
             False)]

# How a figure grows with its size: log(t(to) / t(from)) / log(to / from) of the medians, 1.0 for
# work in proportion to the size.
SLOPES = [("worktree bucket sections and total", "BM_WorktreeBucketSections", 3000, 10000)]

# The clean-up page (sidebar beside it, one stage open) built and drawn once, against a plain ListView
# of as many rows; and the resident memory that build adds at 10,000 worktrees, both sides.
FIGURES += [(f"clean-up page build and first frame, {n:,} worktrees", f"BM_CleanupPageShown/worktrees:{n}",
             f"BM_CleanupBaselineListView/rows:{n}", "real_time", "ms", False) for n in (100, 1000, 10000)]
FIGURES += [(f"clean-up page memory {what}, 10,000 worktrees", "BM_CleanupPageMemory", "BM_CleanupBaselineMemory",
             counter, "MiB", False) for what, counter in (("at its peak", "peak_MiB"), ("while shown", "shown_MiB"))]


def medians(paths):
    found = {}
    for path in paths:
        with open(path) as f:
            report = json.load(f)
        for b in report.get("benchmarks", []):
            if b.get("aggregate_name", "median") != "median":
                continue
            # A benchmark with arguments is found under its full name ("BM_X/1000") and under its
            # bare name (the last of its runs).
            full = b.get("run_name", b["name"])
            # Without the run's settings ("/iterations:1", "/real_time", ...): "BM_X/8".
            arguments = "/".join(part for part in full.split("/")
                                 if ":" not in part and part not in ("real_time", "manual_time", "process_time"))
            # Without those settings but with named arguments: "BM_X/rows:8".
            named = "/".join(part for part in full.split("/")
                             if part not in ("real_time", "manual_time", "process_time"))
            for name in (full, named, arguments, full.split("/")[0]):
                found[name] = None if b.get("error_occurred") else b
    return found


def value(bench, counter, unit):
    v = bench.get(counter)
    if v is None:
        return None
    if counter == "bytes_per_second":
        return v / 1e6
    if counter in ("real_time", "cpu_time"):
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[bench.get("time_unit", "ns")]
        return v * scale / (1e3 if unit == "ms" else 1.0)
    return v


def main():
    found = medians(sys.argv[1:])
    for figure, measured, baseline, counter, unit, higher in FIGURES:
        m = found.get(measured)
        if m is None:
            print(f"{figure}: not measured")
            continue
        mv = value(m, counter, unit)
        if baseline is None:
            print(f"{figure}: {mv:.1f} {unit}")
            continue
        b = found.get(baseline)
        bv = value(b, counter, unit) if b else None
        if mv is None or not bv:
            print(f"{figure}: {mv:.1f} {unit} (no baseline)")
            continue
        ratio = mv / bv
        better = "higher is better" if higher else "lower is better"
        print(f"{figure}: {mv:.1f} {unit}, baseline {bv:.1f} {unit} ({baseline}), ratio {ratio:.2f} ({better})")
    for figure, name, low, high in SLOPES:
        small = found.get(f"{name}/{low}")
        large = found.get(f"{name}/{high}")
        ts = value(small, "real_time", "us") if small else None
        tl = value(large, "real_time", "us") if large else None
        if not ts or not tl:
            print(f"{figure}, slope {low:,} to {high:,}: not measured")
            continue
        slope = math.log(tl / ts) / math.log(high / low)
        print(f"{figure}, slope {low:,} to {high:,}: {slope:.2f} (1.00 is linear)")


if __name__ == "__main__":
    main()
