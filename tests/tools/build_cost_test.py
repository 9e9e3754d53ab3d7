#!/usr/bin/env python3
"""The build cost report: ninja's log read edge by edge, each step counted once under its kind."""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

# Importing the tool leaves no compiled copy of it in the source folder.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "tools"))
import build_cost  # noqa: E402


def write_log(folder, lines):
    with open(os.path.join(folder, ".ninja_log"), "w", encoding="utf-8") as log:
        log.write("# ninja log v5\n")
        for start, end, output, command_hash in lines:
            log.write(f"{start}\t{end}\t0\t{output}\t{command_hash}\n")


class BuildCostReportTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def test_each_kind_of_step_sums_under_its_heading(self):
        lib = "VelmoraRelay/model/CMakeFiles/velmora_model.dir/Unity/unity_0_cxx.cxx.o"
        cases = [
            (lib, "libraries' batches"),
            ("tests/app/CMakeFiles/app_tests.dir/Unity/unity_0_cxx.cxx.o", "tests' batches"),
            ("bench/CMakeFiles/velmora_benchmarks.dir/Unity/unity_0_cxx.cxx.o", "benchmarks' batch"),
            ("VelmoraRelay/model/CMakeFiles/velmora_model.dir/velmora_model_autogen/mocs_compilation.cpp.o",
             "meta-object code (automoc and its collections)"),
            ("VelmoraRelay/model/CMakeFiles/velmora_model_qmlcache.dir/.rcc/qmlcache/Page_qml.cpp.o",
             "QML glue (cache, type registration, resources)"),
            ("VelmoraRelay/model/CMakeFiles/velmora_model.dir/velmora_model_qmltyperegistrations.cpp.o",
             "QML glue (cache, type registration, resources)"),
            ("tests/support/CMakeFiles/velmora_test_support.dir/cmake_pch.hxx.gch", "precompiled headers"),
            ("VelmoraRelay/model/libvelmora_model.a", "links"),
            ("tests/app/app_tests", "links"),
            ("VelmoraRelay/shader_views/aurora.frag.qsb", "other"),
        ]
        for output, kind in cases:
            with self.subTest(output=output):
                self.assertEqual(build_cost.kind_of([output]), kind)

    def test_an_edge_with_several_outputs_counts_once(self):
        # automoc writes its timestamp and its collection, named once relative and once absolute.
        write_log(self.folder, [
            (0, 4000, "VelmoraRelay/app/velmora_app_autogen/timestamp", "aa"),
            (0, 4000, "VelmoraRelay/app/velmora_app_autogen/mocs_compilation.cpp", "aa"),
            (0, 4000, "/build/VelmoraRelay/app/velmora_app_autogen/mocs_compilation.cpp", "aa"),
            (0, 4000, "/build/VelmoraRelay/app/velmora_app_autogen/timestamp", "aa"),
            (4000, 9000, "VelmoraRelay/app/CMakeFiles/velmora_app.dir/Unity/unity_0_cxx.cxx.o", "bb"),
        ])
        seconds, counts = build_cost.breakdown(self.folder)
        self.assertEqual(counts["meta-object code (automoc and its collections)"], 1)
        self.assertAlmostEqual(seconds["meta-object code (automoc and its collections)"], 4.0)
        self.assertAlmostEqual(seconds["libraries' batches"], 5.0)
        self.assertEqual(sum(counts.values()), 2)

    def test_an_output_built_again_counts_its_last_build_only(self):
        batch = "tests/app/CMakeFiles/app_tests.dir/Unity/unity_0_cxx.cxx.o"
        write_log(self.folder, [(0, 50000, batch, "old"), (60000, 61500, batch, "new")])
        seconds, counts = build_cost.breakdown(self.folder)
        self.assertEqual(counts["tests' batches"], 1)
        self.assertAlmostEqual(seconds["tests' batches"], 1.5)

    @unittest.skipUnless(shutil.which("ninja"), "ninja is not installed")
    def test_a_log_that_ninja_wrote_is_read_step_by_step(self):
        with open(os.path.join(self.folder, "build.ninja"), "w", encoding="utf-8") as build:
            build.write(textwrap.dedent("""\
                rule pair
                  command = touch a_autogen/timestamp a_autogen/mocs_compilation.cpp
                rule one
                  command = touch $out
                build a_autogen/timestamp a_autogen/mocs_compilation.cpp: pair
                build lib/CMakeFiles/a.dir/Unity/unity_0_cxx.cxx.o: one a_autogen/timestamp
                build lib/liba.a: one lib/CMakeFiles/a.dir/Unity/unity_0_cxx.cxx.o
                """))
        os.makedirs(os.path.join(self.folder, "a_autogen"))
        os.makedirs(os.path.join(self.folder, "lib", "CMakeFiles", "a.dir", "Unity"))
        subprocess.run(["ninja", "-C", self.folder], check=True, capture_output=True)
        _, counts = build_cost.breakdown(self.folder)
        self.assertEqual(counts["meta-object code (automoc and its collections)"], 1)
        self.assertEqual(counts["libraries' batches"], 1)
        self.assertEqual(counts["links"], 1)
        self.assertEqual(sum(counts.values()), 3)

    def test_steps_side_by_side_are_summed_by_how_many_ran(self):
        steps = [(0, 4000, ["a"]), (1000, 3000, ["b"]), (3000, 6000, ["c"]), (8000, 9000, ["d"])]
        # 0-1 one, 1-3 two, 3-4 two, 4-6 one, 6-8 none, 8-9 one.
        self.assertEqual(build_cost.concurrency(steps), {1: 4000, 2: 3000})

    @unittest.skipUnless(shutil.which("ninja"), "ninja is not installed")
    def test_the_longest_chain_follows_the_input_each_step_waited_for_through_phony_targets(self):
        # The link waits for two batches; the slower one waits, through a phony target, for the
        # automoc step. The quick batch and the step nothing waits for stay out of the chain.
        with open(os.path.join(self.folder, "build.ninja"), "w", encoding="utf-8") as build:
            build.write(textwrap.dedent("""\
                rule one
                  command = touch $out
                build moc/timestamp: one
                build order_depends: phony || moc/timestamp
                build slow.o: one || order_depends
                build quick.o: one
                build unrelated.o: one
                build liba.a: one slow.o quick.o
                """))
        os.makedirs(os.path.join(self.folder, "moc"))
        write_log(self.folder, [
            (0, 2000, "moc/timestamp", "m"),
            (0, 1000, "quick.o", "q"),
            (1000, 9500, "unrelated.o", "u"),
            (2000, 9000, "slow.o", "s"),
            (9000, 9800, "liba.a", "l"),
        ])
        steps = build_cost.timed_edges(os.path.join(self.folder, ".ninja_log"))
        chain = build_cost.longest_chain(self.folder, steps)
        self.assertEqual([outputs[0] for _, _, outputs in chain], ["moc/timestamp", "slow.o", "liba.a"])

    @unittest.skipUnless(shutil.which("c++"), "no C++ compiler")
    def test_the_launcher_logs_each_compiles_processor_time_and_keeps_its_exit_status(self):
        # The real launcher in front of the real compiler: a compile that succeeds, one that fails,
        # and one without the variable, which is logged nowhere.
        launcher = os.path.join(os.path.dirname(build_cost.__file__), "..", "cmake", "compile_launcher.sh")
        source = os.path.join(self.folder, "work.cpp")
        with open(source, "w", encoding="utf-8") as file:
            file.write("#include <regex>\nbool matches(const char* text) { return std::regex_match(text, std::regex(\"a+b\")); }\n")
        broken = os.path.join(self.folder, "broken.cpp")
        with open(broken, "w", encoding="utf-8") as file:
            file.write("int broken( {\n")
        log = os.path.join(self.folder, "steps.tsv")
        os.makedirs(os.path.join(self.folder, "lib"))

        def compile(source, output, logged=True):
            environment = dict(os.environ)
            environment.pop("VELMORA_STEP_CPU_LOG", None)
            if logged:
                environment["VELMORA_STEP_CPU_LOG"] = log
            return subprocess.run(["sh", launcher, "c++", "-O1", "-c", source, "-o", output],
                                  cwd=self.folder, env=environment, capture_output=True, text=True)

        self.assertEqual(compile(source, "lib/work.o").returncode, 0)
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "lib", "work.o")))
        failed = compile(broken, "lib/broken.o")
        self.assertNotEqual(failed.returncode, 0)
        self.assertIn("error", failed.stderr)
        self.assertEqual(compile(source, "lib/unlogged.o", logged=False).returncode, 0)

        with open(log, encoding="utf-8") as file:
            lines = [line.rstrip("\n").split("\t") for line in file]
        self.assertEqual([(line[2], line[3]) for line in lines], [("0", "lib/work.o"), ("1", "lib/broken.o")])
        # The compiler ran in a child of the launcher: its time is counted, not the launcher's own.
        self.assertGreater(float(lines[0][0]) + float(lines[0][1]), 0)

    def test_the_compiles_processor_time_sums_by_kind_and_counts_a_compile_again_once(self):
        lib = "VelmoraRelay/model/CMakeFiles/velmora_model.dir/Unity/unity_0_cxx.cxx.o"
        tests = "tests/app/CMakeFiles/app_tests.dir/Unity/unity_0_cxx.cxx.o"
        log = os.path.join(self.folder, "steps.tsv")
        with open(log, "w", encoding="utf-8") as file:
            file.write(f"30.00\t2.00\t0\t{lib}\n9.00\t1.00\t0\t{tests}\n60.00\t4.50\t0\t{tests}\n")
        self.assertEqual(sorted(build_cost.step_cpu(log)), [(32.0, lib), (64.5, tests)])
        report = io.StringIO()
        build_cost.print_step_cpu(log, out=report, whole=100.0)
        text = report.getvalue()
        self.assertRegex(text, r"32\.0 CPU-s +1 compiles  libraries' batches")
        self.assertRegex(text, r"64\.5 CPU-s +1 compiles  tests' batches")
        self.assertRegex(text, r"96\.5 CPU-s +2 compiles  in all")
        self.assertRegex(text, r"3\.5 CPU-s +the other steps")
        self.assertLess(text.index(tests, text.index("largest compiles")), text.index(lib, text.index("largest compiles")))

    def test_the_report_of_a_folder_without_a_log_says_so(self):
        result = subprocess.run([sys.executable, build_cost.__file__, "--report", self.folder],
                                capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("has no .ninja_log", result.stderr)


if __name__ == "__main__":
    unittest.main()
