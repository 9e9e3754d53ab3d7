"""The Debian package of the built tree, made by tools/package.sh: its dependencies are run-time
packages, and the program unpacked from it (dpkg-deb -x) into a scratch root, started offscreen with a
home of its own and nothing of the build tree on its PATH, finds its widget host and worktree
launcher beside itself, loads the web engine's library from the unpacked lib folder and shows its
window, whose QML it carries; nothing of the build tree is mapped into it.

Arguments: the build folder and the source folder."""

import ctypes
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

BUILD, SOURCE = (os.path.realpath(p) for p in sys.argv[1:3])


def wait_for(condition, seconds=120):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.2)
    return condition()


def probe(path, name):
    """The items of an object name as the program's item probe reports them; [] without an answer."""
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(path)
            s.sendall(name.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
        items = json.loads(answer).get("items", [])
        return items if isinstance(items, list) else []
    except (OSError, ValueError):
        return []


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        out = os.path.join(cls.scratch.name, "out")
        made = subprocess.run(["bash", os.path.join(SOURCE, "tools/package.sh"), "--no-build", "--output", out],
                              env=dict(os.environ, VELMORA_BUILD_DIR=BUILD), capture_output=True, text=True)
        sys.stderr.write(made.stderr)
        if made.returncode != 0:
            raise AssertionError(f"tools/package.sh failed ({made.returncode})")
        cls.deb = made.stdout.strip().splitlines()[-1]
        cls.root = os.path.join(cls.scratch.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], check=True, capture_output=True,
                              text=True).stdout.strip()

    def test_depends_on_run_time_packages_only(self):
        depends = [re.split(r"[ (]", d.strip())[0] for d in re.split(r"[,|]", self.field("Depends"))]
        # The shared libraries' packages, found by dpkg-shlibdeps, and what the program opens or
        # starts while it runs.
        for needed in ("libc6", "libqt6core6", "libqt6quick6", "libqt6webenginecore6", "libqt6keychain1",
                       "libespeak-ng1", "libssl3", "libsqlite3-0", "libcmark-gfm-extensions0.29.0.gfm.6", "nodejs",
                       "qml6-module-qtquick", "qml6-module-qtquick-controls", "qml6-module-qtquick-layouts",
                       "qml6-module-qtwebengine"):
            self.assertIn(needed, depends)
        for package in depends:
            self.assertFalse(package.endswith(("-dev", "-dev-tools")), package)
            self.assertNotIn(package, ("cmake", "ninja-build", "g++", "gcc", "ccache", "pkg-config", "lld",
                                       "libgtest-dev", "qt6-base-dev-tools"))
        self.assertEqual(self.field("Package"), "velmora-relay")

    def test_speech_engine_module_is_installed_where_the_program_opens_it(self):
        module = os.path.join(self.root, "usr/lib/velmora/libvelmora_speech_engine.so")
        self.assertTrue(os.path.isfile(module))
        # Stripped as packed, it still opens (every symbol bound at once) and has the program's entries.
        library = ctypes.CDLL(module)
        for entry in ("velmora_speech_engine_create", "velmora_speech_engine_voices"):
            self.assertTrue(hasattr(library, entry), entry)

    def test_unpacked_program_finds_its_own_files(self):
        usr = os.path.join(self.root, "usr")
        home = os.path.join(self.scratch.name, "home")
        runtime = os.path.join(self.scratch.name, "runtime")
        os.makedirs(os.path.join(home, ".config/velmora"))
        os.makedirs(runtime, mode=0o700)
        # The overview behind the holographic weave, a web page: the program opens the web engine.
        with open(os.path.join(home, ".config/velmora/defaults.json"), "w") as f:
            json.dump({"appLanguage": "en", "macWindowTab": "overview", "atmosphereStyle": "holographic-weave",
                       "bridgeURL": "https://relay.invalid"}, f)
        probe_path = os.path.join(runtime, "item-probe")
        environment = {
            "HOME": home, "XDG_CONFIG_HOME": home + "/.config", "XDG_DATA_HOME": home + "/.local/share",
            "XDG_CACHE_HOME": home + "/.cache", "XDG_STATE_HOME": home + "/.local/state",
            "XDG_RUNTIME_DIR": runtime, "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8",
            "QT_QPA_PLATFORM": "offscreen", "QTWEBENGINE_DISABLE_SANDBOX": "1", "VELMORA_ITEM_PROBE": probe_path,
        }
        log_path = os.path.join(self.scratch.name, "velmora-relay.log")
        with open(log_path, "wb") as log:
            program = subprocess.Popen([os.path.join(usr, "bin/velmora-relay")], env=environment, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        try:
            def logged():
                with open(log_path, encoding="utf-8", errors="replace") as f:
                    return f.read()

            def line(event):
                match = re.search(rf"event={re.escape(event)}( .*)?$", logged(), re.MULTILINE)
                return match.group(0) if match else None

            found = wait_for(lambda: line("companions.found"))
            self.assertIsNotNone(found, logged())
            self.assertIn(f"scanner={usr}/bin/git-tidewarden ", found + " ")
            self.assertIn(f"widgetHost={usr}/bin/velmora-widgets ", found + " ")
            loaded = wait_for(lambda: line("engine.loaded"))
            self.assertIsNotNone(loaded, logged())
            self.assertIn(f"library={usr}/lib/velmora/libvelmora_web_engine_backend.so", loaded)
            # The window's QML (compiled into the program) on Qt's QML modules from the system.
            overview = wait_for(lambda: [i for name in ("VelmoraCustomizableOverviewGrid", "VelmoraOverviewCardGrid")
                                         for i in probe(probe_path, name) if i.get("shows")])
            self.assertTrue(overview, "the overview does not show: " + logged())
            with open(f"/proc/{program.pid}/maps") as f:
                mapped = {line.split()[-1] for line in f if len(line.split()) >= 6 and line.split()[-1].startswith("/")}
            self.assertIn(f"{usr}/lib/velmora/libvelmora_web_engine_backend.so", mapped)
            self.assertTrue(any("/qt6/qml/QtQuick/Controls/" in m for m in mapped), sorted(mapped))
            # The speech engine is opened with the first reply read aloud, not with the window.
            self.assertFalse([m for m in mapped if os.path.basename(m).startswith(("libespeak-ng", "libQt6Multimedia"))],
                             sorted(mapped))
            for path in mapped:
                self.assertFalse(path.startswith((BUILD + "/", SOURCE + "/")), path)
            # The launcher runs its scanning script from beside itself.
            self.assertTrue(os.path.isfile(os.path.join(usr, "bin/git-tidewarden.js")))
        finally:
            os.killpg(program.pid, signal.SIGTERM)
            try:
                program.wait(60)
            except subprocess.TimeoutExpired:
                os.killpg(program.pid, signal.SIGKILL)
                program.wait()
            # The web engine's helper processes go with the program.
            wait_for(lambda: subprocess.run(["pgrep", "-g", str(program.pid)], capture_output=True).returncode != 0,
                     30)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
