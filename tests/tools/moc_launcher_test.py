#!/usr/bin/env python3
"""The build's moc launcher (cmake/moc_launcher.sh.in, configured into the build folder) against moc
itself, on a header that includes the standard library, Qt's QML registration and a header of a
folder whose name has a space.

    moc_launcher_test.py LAUNCHER MOC IMPLICIT_FOLDERS QT_FOLDERS    (each list :-separated)

The launcher must write the same meta-object code and type description as moc given every folder,
must have read Qt's headers and the project's (their macros and classes shape the output), none
of the compiler's own, and must fail as moc fails.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

LAUNCHER, MOC, IMPLICIT, QT = sys.argv[1:5]
del sys.argv[1:5]
IMPLICIT_FOLDERS = [folder for folder in IMPLICIT.split(":") if folder]
QT_FOLDERS = [folder for folder in QT.split(":") if folder]

TRACKED = """#pragma once
#include <QObject>
#define PROBE_CLASS_INFO Q_CLASSINFO("probe", "read through a folder with a space")
class Tracked : public QObject {
    Q_OBJECT
};
"""

PROBE = """#pragma once
#include <string>
#include <vector>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include "tracked.h"
class Probe : public QObject {
    Q_OBJECT
    QML_ELEMENT
    PROBE_CLASS_INFO
    Q_PROPERTY(Tracked* tracked READ tracked CONSTANT)
    Q_PROPERTY(std::vector<int> numbers READ numbers CONSTANT)
public:
    Tracked* tracked() const;
    std::vector<int> numbers() const;
signals:
    void named(const std::string& name);
};
"""

BROKEN = """#pragma once
#include <QObject>
class Broken : public QObject {
    Q_OBJECT
    Q_PROPERTY(int value READ)
};
"""


class MocLauncher(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="moc-launcher-")
        self.headers = os.path.join(self.scratch, "folder with space")
        os.makedirs(self.headers)
        for name, text in (("tracked.h", TRACKED), ("probe.h", PROBE), ("broken.h", BROKEN)):
            with open(os.path.join(self.headers, name), "w", encoding="utf-8") as header:
                header.write(text)
        # As AUTOMOC orders them: the target's folders, then the compiler's.
        self.includes = [f"-I{folder}" for folder in [self.headers, *QT_FOLDERS, *IMPLICIT_FOLDERS]]

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def run_moc(self, program, header, label):
        output = os.path.join(self.scratch, f"{label}_moc.cpp")
        result = subprocess.run([program, *self.includes, "--output-json", "--output-dep-file",
                                 "-o", output, os.path.join(self.headers, header)],
                                capture_output=True, text=True)
        return result, output

    def read(self, path):
        with open(path, encoding="utf-8") as file:
            return file.read()

    def dependencies(self, output):
        """The files a dependency file names (make's escaped spaces read back)."""
        text = self.read(output + ".d").split(": ", 1)[1].replace("\\\n", " ").replace("\\ ", "\0")
        return [os.path.normpath(name.replace("\0", " ")) for name in text.split()]

    def test_the_meta_object_code_and_type_description_are_moc_s_own(self):
        direct, direct_output = self.run_moc(MOC, "probe.h", "direct")
        launched, launched_output = self.run_moc(LAUNCHER, "probe.h", "launched")
        self.assertEqual(direct.returncode, 0, direct.stderr)
        self.assertEqual(launched.returncode, 0, launched.stderr)
        code = self.read(launched_output)
        self.assertEqual(code, self.read(direct_output))
        self.assertEqual(self.read(launched_output + ".json"), self.read(direct_output + ".json"))
        # What only Qt's headers and the spaced folder's header give the output.
        self.assertIn("QML.Element", code)
        self.assertIn("read through a folder with a space", code)
        self.assertIn("Tracked*", code)

    def test_no_header_of_the_compiler_s_own_folders_is_read(self):
        direct, direct_output = self.run_moc(MOC, "probe.h", "direct")
        launched, launched_output = self.run_moc(LAUNCHER, "probe.h", "launched")
        self.assertEqual(launched.returncode, 0, launched.stderr)

        def under(folders, name):
            return any(name.startswith(folder.rstrip("/") + "/") for folder in folders)

        # Qt's folders may lie inside the compiler's (/usr/include/x86_64-linux-gnu/qt6).
        def compilers(names):
            return [name for name in names if under(IMPLICIT_FOLDERS, name) and not under(QT_FOLDERS, name)]

        self.assertTrue(compilers(self.dependencies(direct_output)), "moc itself reads the standard library")
        read = self.dependencies(launched_output)
        self.assertEqual(compilers(read), [])
        self.assertTrue([name for name in read if under(QT_FOLDERS, name)])
        self.assertIn(os.path.join(self.headers, "tracked.h"), read)

    def test_a_header_moc_refuses_fails_the_launcher_with_moc_s_status_and_message(self):
        direct, _ = self.run_moc(MOC, "broken.h", "direct")
        launched, _ = self.run_moc(LAUNCHER, "broken.h", "launched")
        self.assertNotEqual(direct.returncode, 0)
        self.assertEqual(launched.returncode, direct.returncode)
        self.assertEqual(launched.stderr, direct.stderr)
        self.assertIn("broken.h", launched.stderr)


if __name__ == "__main__":
    unittest.main()
