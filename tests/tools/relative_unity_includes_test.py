#!/usr/bin/env python3
"""tools/relative_unity_includes.py on a real CMake project built by ninja in unity batches.

The project's program is compiled in one batch from a source of the tree and a source the build
generates from a text file, as the QML modules' compiled QML is. After the rewrite, a program built
in a clone in another folder, and a program built once after the generator's input changed, must
each show what their sources say now.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "relative_unity_includes.py")

PROJECT = """cmake_minimum_required(VERSION 3.16)
project(probe CXX)
set(CMAKE_UNITY_BUILD ON)
# The compiler launcher of the project's own build: ccache names the batch relative to the build
# folder, so the compiler reports the batch's includes by relative paths.
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
  CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime ccache)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/value.cpp
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/value.txt
    -DOUT=${CMAKE_CURRENT_BINARY_DIR}/generated/value.cpp -P ${CMAKE_CURRENT_SOURCE_DIR}/generate.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/value.txt ${CMAKE_CURRENT_SOURCE_DIR}/generate.cmake)
add_executable(probe src/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/value.cpp)
"""
GENERATE = """file(READ ${IN} value)
string(STRIP "${value}" value)
file(WRITE ${OUT} "const char* generatedValue() { return \\"${value}\\"; }\\n")
"""


def main_source(value):
    return ('#include <cstdio>\n'
            'const char* generatedValue();\n'
            f'int main() {{ std::printf("%s %s\\n", "{value}", generatedValue()); }}\n')


def have_tools():
    return all(shutil.which(tool) for tool in ("cmake", "ninja", "c++", "ccache"))


@unittest.skipUnless(have_tools(), "needs cmake, ninja, ccache and a C++ compiler")
class RelativeUnityIncludes(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="relative-unity-")
        # A cache of the test's own, which every build of the test shares.
        self.environment = dict(os.environ, CCACHE_DIR=os.path.join(self.scratch, "ccache"))

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def write(self, root, name, text):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def tree(self, name, source="one", generated="one"):
        root = os.path.join(self.scratch, name)
        self.write(root, "CMakeLists.txt", PROJECT)
        self.write(root, "generate.cmake", GENERATE)
        self.write(root, "value.txt", generated + "\n")
        self.write(root, "src/main.cpp", main_source(source))
        return root

    def run_in(self, *command, cwd=None):
        done = subprocess.run(command, cwd=cwd, env=self.environment, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, f"{command}: {done.stdout}\n{done.stderr}")
        return done.stdout

    # What tools/build.sh does: configure once, let CMake regenerate, rewrite the batches, build.
    def build(self, root):
        build = os.path.join(root, "build")
        if not os.path.exists(os.path.join(build, "build.ninja")):
            self.run_in("cmake", "-S", root, "-B", build, "-G", "Ninja")
        self.run_in("cmake", "--build", build, "--target", "build.ninja")
        self.run_in(sys.executable, SCRIPT, root, build)
        self.run_in("cmake", "--build", build)
        return self.run_in(os.path.join(build, "probe")).split()

    def batch(self, root):
        folder = os.path.join(root, "build", "CMakeFiles", "probe.dir", "Unity")
        with open(os.path.join(folder, "unity_0_cxx.cxx"), encoding="utf-8") as f:
            return f.read()

    def test_the_batch_names_its_sources_without_the_folder_it_was_built_in(self):
        root = self.tree("first")
        self.assertEqual(self.build(root), ["one", "one"])
        text = self.batch(root)
        self.assertNotIn(root, text)
        self.assertIn('#include "../../../../src/main.cpp"', text)
        self.assertIn('#include "../../../generated/value.cpp"', text)
        # A second clone elsewhere writes the same batch.
        self.assertEqual(self.build(self.tree("second")), ["one", "one"])
        self.assertEqual(self.batch(os.path.join(self.scratch, "second")), text)

    def test_one_build_after_a_change_compiles_what_the_sources_say_now(self):
        root = self.tree("tree")
        self.assertEqual(self.build(root), ["one", "one"])
        # The generator's input, then a source of the tree; each followed by a single build.
        for changed, text, expected in [("value.txt", "two\n", ["one", "two"]),
                                        ("src/main.cpp", main_source("three"), ["three", "two"])]:
            self.write(root, changed, text)
            self.assertEqual(self.build(root), expected, f"one build after {changed} changed")


if __name__ == "__main__":
    unittest.main()
