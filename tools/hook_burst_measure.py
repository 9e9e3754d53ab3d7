#!/usr/bin/env python3
"""Measures Velmora Relay under a burst of activity-hook events.

Starts the real program (offscreen, in a scratch home whose defaults hold active hook installations
of Kimi, Qwen and Cursor, so the hook listener runs) and drives SESSIONS concurrent sessions that post
the requests our installed hook commands send (POST /v1/agents/<tool>/hooks with the bearer token) at
RATE events a second in all, for SECONDS seconds. Prints, as medians over one-second samples:
  - the main thread's share of a core (from /proc/<pid>/task/<pid>/stat),
  - how far the published state is behind (the desktop widget display state written by the program:
    for the sessions it shows, the age of the oldest event it does not show yet),
  - the resident memory at the start and at the end, and its growth,
and how long after the last event the published state took to show every session's last event.

The program listens on the fixed hook port, so the whole run happens in a network namespace of its
own (unshare), where no other program can hold that port.

Usage: tools/hook_burst_measure.py [--seconds 60] [--rate 240] [--sessions 10] [--binary PATH]
"""
import argparse
import base64
import http.client
import json
import os
import secrets
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PORT = 4512
TOOLS = [("kimi", "toml"), ("qwen", "json"), ("cursor", "cursor")]
PHASES = {"kimi": ["UserPromptSubmit", "PreToolUse", "PostToolUse", "Stop"],
          "qwen": ["UserPromptSubmit", "PreToolUse", "PostToolUse", "Stop"],
          "cursor": ["beforeSubmitPrompt", "preToolUse", "postToolUse", "preToolUse"]}
TICKS = os.sysconf("SC_CLK_TCK")


def reexec_in_namespace():
    if os.environ.get("VELMORA_BURST_NAMESPACE") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=False)
        return
    env = dict(os.environ, VELMORA_BURST_NAMESPACE="1")
    sys.exit(subprocess.call(["unshare", "--net", "--map-root-user", sys.executable] + sys.argv, env=env))


def seed_home(home):
    """Defaults with one active installation per tool, its token and the tool switched on."""
    config = os.path.join(home, ".config", "velmora")
    os.makedirs(config, exist_ok=True)
    defaults = {"appearanceOnboarding.v1": "complete"}
    installations, tokens = [], {}
    for tool, kind in TOOLS:
        folder = os.path.join(home, "." + tool)
        os.makedirs(folder, exist_ok=True)
        ident = str(uuid.uuid4()).upper()
        token = secrets.token_hex(32)
        reference = "agentActivity.token." + ident
        bookmark = json.dumps({"version": 1, "path": folder}).encode()
        installations.append({"id": ident, "integration": tool, "bookmark": base64.b64encode(bookmark).decode(),
                              "configurationKind": kind, "ownedEntryFormatVersion": 1,
                              "tokenReference": reference, "disposition": "active"})
        defaults[reference] = token
        defaults["agentActivity.%s.enabled" % tool] = True
        tokens[tool] = token
    ledger = json.dumps(installations, separators=(",", ":")).encode()
    defaults["agentActivity.installations.v1"] = {"$data": base64.b64encode(ledger).decode()}
    with open(os.path.join(config, "defaults.json"), "w") as f:
        json.dump(defaults, f)
    return tokens


def body(tool, session, event, cwd):
    key = "conversation_id" if tool == "cursor" else "session_id"
    return json.dumps({key: session, "hook_event_name": event, "cwd": cwd}).encode()


def post(tool, token, payload):
    connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=5)
    try:
        connection.request("POST", "/v1/agents/%s/hooks" % tool, body=payload,
                           headers={"Content-Type": "application/json", "Authorization": "Bearer " + token})
        return connection.getresponse().status
    except OSError:
        return None
    finally:
        connection.close()


def cpu_ticks(pid):
    with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def find_display_files(home):
    """The files the program writes its published state into (they name our sessions)."""
    found = []
    for folder, _, names in os.walk(home):
        for name in names:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    if b"burst-s" in f.read(4 << 20):
                        found.append(path)
            except OSError:
                pass
    return found


def shown_sequences(paths):
    """The newest sequence number of every session that the published state shows."""
    shown = {}
    for path in paths:
        try:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        start = 0
        while True:
            i = text.find("burst-s", start)
            if i < 0:
                break
            j = i + len("burst-s")
            k = text.find("-q", j)
            end = k + 2
            while end < len(text) and text[end].isdigit():
                end += 1
            start = end
            if k < 0 or k - j > 4 or end == k + 2:
                continue
            session, sequence = int(text[j:k]), int(text[k + 2:end])
            shown[session] = max(shown.get(session, -1), sequence)
    return shown


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--rate", type=float, default=240)
    parser.add_argument("--sessions", type=int, default=10)
    parser.add_argument("--binary", default=os.path.join(os.environ.get("VELMORA_BUILD_DIR", os.path.join(ROOT, "build")),
                                                         "VelmoraRelay", "app", "velmora-relay"))
    args = parser.parse_args()
    reexec_in_namespace()
    # Ended from outside, the program started here ends too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(1))

    scratch = tempfile.mkdtemp(prefix="velmora-burst-")
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    tokens = seed_home(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache", XDG_STATE_HOME=home + "/.local/state",
               XDG_RUNTIME_DIR=scratch + "/runtime", QT_QPA_PLATFORM="offscreen", LANG="C.UTF-8",
               QTWEBENGINE_DISABLE_SANDBOX="1", NO_AT_BRIDGE="1")
    os.makedirs(scratch + "/runtime", mode=0o700)
    command = [args.binary]
    if shutil.which("dbus-run-session"):
        command = ["dbus-run-session", "--"] + command
    log = open(os.path.join(scratch, "program.log"), "wb")
    program = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        run(args, program, home, tokens)
    finally:
        os.killpg(program.pid, 15)
        try:
            program.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(program.pid, 9)
            program.wait()
        if os.environ.get("VELMORA_BURST_KEEP"):
            print("scratch folder kept:", scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def program_pid(launcher):
    """The program itself (dbus-run-session starts it as a child)."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
                with open("/proc/%s/comm" % entry) as f:
                    comm = f.read().strip()
            except OSError:
                continue
            if comm.startswith("velmora-relay") and int(stat.rsplit(")", 1)[1].split()[3]) in (launcher.pid, os.getpid()):
                return int(entry)
            if comm.startswith("velmora-relay") and int(entry) == launcher.pid:
                return launcher.pid
        time.sleep(0.1)
    raise SystemExit("hook_burst_measure: the program did not start")


def run(args, launcher, home, tokens):
    pid = program_pid(launcher)
    print("program started (pid %d); waiting for the hook listener" % pid, file=sys.stderr, flush=True)
    tools = [t for t, _ in TOOLS]
    # The listener is up once a request is answered.
    deadline = time.monotonic() + 60
    while post("kimi", tokens["kimi"], body("kimi", "warm-up", "SessionStart", "/work")) != 204:
        if time.monotonic() > deadline:
            raise SystemExit("hook_burst_measure: the hook listener never answered")
        time.sleep(0.2)
    time.sleep(3)  # the start-up work settles before the first sample
    rss_start = rss_kib(pid)
    print("listener answers; %d sessions post for %.0f s" % (args.sessions, args.seconds), file=sys.stderr, flush=True)

    sent = {}  # session -> list of send times, by sequence
    lock = threading.Lock()
    stop = threading.Event()
    interval = args.sessions / args.rate
    failures = [0]

    def session_loop(index):
        tool = tools[index % len(tools)]
        session = "burst-s%d" % index
        times = []
        with lock:
            sent[index] = times
        start = time.monotonic() + index * interval / args.sessions
        sequence = 0
        while not stop.is_set():
            due = start + sequence * interval
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            event = PHASES[tool][sequence % len(PHASES[tool])]
            # The project folder carries the sequence: the published state names it.
            cwd = "/work/burst-s%d-q%d" % (index, sequence)
            with lock:
                times.append(time.monotonic())
            if post(tool, tokens[tool], body(tool, session, event, cwd)) != 204:
                failures[0] += 1
            sequence += 1

    threads = [threading.Thread(target=session_loop, args=(i,), daemon=True) for i in range(args.sessions)]
    for t in threads:
        t.start()

    display = []
    samples_cpu, samples_behind = [], []
    began = time.monotonic()
    last_ticks, last_time = cpu_ticks(pid), time.monotonic()
    while time.monotonic() - began < args.seconds:
        time.sleep(1)
        ticks, now = cpu_ticks(pid), time.monotonic()
        samples_cpu.append((ticks - last_ticks) / TICKS / (now - last_time))
        last_ticks, last_time = ticks, now
        if not display:
            display = find_display_files(home)
        shown = shown_sequences(display)
        behind = 0.0
        with lock:
            for index, sequence in shown.items():
                times = sent.get(index, [])
                next_sequence = sequence + 1
                if next_sequence < len(times):
                    behind = max(behind, now - times[next_sequence])
        samples_behind.append(behind)
    stop.set()
    for t in threads:
        t.join()
    ended = time.monotonic()
    rss_end = rss_kib(pid)

    # How long until every session's last event is shown.
    with lock:
        last = {index: len(times) - 1 for index, times in sent.items()}
    drain = None
    while time.monotonic() - ended < 300:
        shown = shown_sequences(display or find_display_files(home))
        # The roster shows the newest few sessions only: those must show their last event.
        if shown and all(s >= last[i] for i, s in shown.items()):
            drain = time.monotonic() - ended
            break
        time.sleep(0.1)
    events = sum(len(times) for times in sent.values())

    median = statistics.median
    print("events sent: %d in %.0f s (%.0f a second), refused or failed: %d" %
          (events, ended - began, events / (ended - began), failures[0]))
    print("display state files: %s" % (", ".join(os.path.relpath(p, home) for p in display) or "none"))
    print("main thread CPU share: median %.1f %%, max %.1f %%" %
          (100 * median(samples_cpu), 100 * max(samples_cpu)))
    print("published state behind: median %.2f s, max %.2f s" % (median(samples_behind), max(samples_behind)))
    print("last events shown %s after the burst" % ("%.2f s" % drain if drain is not None else "not within 300 s"))
    print("RSS: %.1f MB at the start, %.1f MB at the end, growth %.1f MB" %
          (rss_start / 1024, rss_end / 1024, (rss_end - rss_start) / 1024))


if __name__ == "__main__":
    main()
