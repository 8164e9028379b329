"""The GUI as a user runs it, at scale: the real VELMAR-AudioPlayer under a
private Xvfb with openbox and a session bus, driven by xdotool, measured by
the program's own event-loop probe (VELMAR_FRAME_LOG, app/CEventLoopProbe.h),
which stamps its lines with CLOCK_MONOTONIC like time.monotonic here.

A frame or a stall is one busy span of the GUI thread's event loop: from
the first event after it last could block to the next time it could, every
event handled and every paint finished in between. Rows: exec to the first painted window (empty list); exec with a
100,000-row .ppl and with a 100,000-file folder to the first rows painted;
the longest span while paging, jumping to the ends and selecting over those
rows, and while removing and moving half of them; the resident memory with
5,000 rows while playing; the resident memory after 10 and after 1,000
tracks played through the unpaced capture. The 100,000 files are distinct
real WAV files (0.01 s each), which the .ppl names one each."""

import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import tempfile
import time

ROWS = 100000
SHORT_FRAMES = 441         # 0.01 s at 44.1 kHz
LONG_FRAMES = 44100 * 120  # the track that plays while memory is read
APP_TITLE = "VELMAR-AudioPlayer"


def wav_bytes(frames, rate=44100, channels=2, bits=16, seed=0):
    block = channels * bits // 8
    pattern = bytes(((i * 7 + seed) & 0x3F) for i in range(4 * block * 64))
    size = frames * block
    data = (pattern * (size // len(pattern) + 1))[:size]
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + \
        b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write_ppl(path, files):
    """A .ppl of (file, frames at 44.1 kHz) pairs: WAVE records whose length
    and end are in 1/75 s, as the player saves them."""
    with open(path, "wb") as f:
        for name, frames in files:
            length = -(-frames * 75 // 44100)
            f.write(b'"' + os.fsencode(name) + f'",2,"","",{length},0,{length - 1}\r\n'.encode())


class Display:
    """Xvfb, openbox and a session bus of our own for the whole run."""

    def __init__(self, root):
        self.procs = []
        rfd, wfd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(wfd,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        self.procs.append(xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(rfd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(rfd)
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["QT_STYLE_OVERRIDE"] = "Fusion"
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.wait(lambda: b"window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
            capture_output=True).stdout, 60, "openbox")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                "--address=unix:path=" + os.path.join(root, "bus"),
                                "--print-address=1"], env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

    @staticmethod
    def wait(ready, seconds, what):
        deadline = time.monotonic() + seconds
        while not ready():
            if time.monotonic() > deadline:
                raise RuntimeError(f"gave up waiting for {what}")
            time.sleep(0.02)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        for proc in reversed(self.procs):
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


class Gui:
    """One run of the program with private folders and its probe's log."""

    def __init__(self, display, binary, root, args, device="File capture"):
        self.display = display
        self.home = tempfile.mkdtemp(prefix="gui-", dir=root)
        self.env = dict(display.env)
        for name in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"):
            path = os.path.join(self.home, name)
            os.makedirs(path, mode=0o700)
            self.env[name] = path
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "VELMAR", "VELMAR Audio Player")
        os.makedirs(config)
        with open(os.path.join(config, "config.ini"), "w") as f:
            f.write(f"[Config]\nDevice={device}\n")
        self.capture = os.path.join(self.env["XDG_DATA_HOME"], "VELMAR", "VELMAR Audio Player",
                                    "capture")
        self.log = os.path.join(self.home, "frames.log")
        self.env["VELMAR_FRAME_LOG"] = self.log
        self.offset = 0
        self.lines = []
        self.start = time.monotonic_ns()
        self.stderr = open(os.path.join(self.home, "stderr"), "wb")
        self.proc = subprocess.Popen([binary, *args], env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr)

    def read(self):
        try:
            with open(self.log, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n") + 1
        self.offset += end
        for raw in data[:end].splitlines():
            self.lines.append(raw.decode(errors="replace").split(" ", 3 if raw.startswith(
                b"title") else -1))

    def wait_line(self, kind, after_ns=0, seconds=120, accept=lambda fields: True):
        """The first line of that kind stamped at or after after_ns."""
        found = []

        def ready():
            if self.proc.poll() is not None:
                raise RuntimeError(f"the program ended ({self.proc.returncode}) "
                                   f"while waiting for '{kind}'")
            self.read()
            found[:] = [f for f in self.lines if f[0] == kind and int(f[1]) >= after_ns
                        and accept(f)][:1]
            return bool(found)
        Display.wait(ready, seconds, f"'{kind}' from the program")
        return found[0]

    def longest_busy_us(self, from_ns, to_ns):
        """Spans of 2 ms or more are logged each; the idle lines carry the
        longest of the shorter ones."""
        spans = [int(f[2]) for f in self.lines if f[0] == "busy"
                 and from_ns <= int(f[1]) + int(f[2]) * 1000 and int(f[1]) <= to_ns]
        spans += [int(f[2]) for f in self.lines if f[0] == "idle"
                  and from_ns <= int(f[1]) <= to_ns]
        return max(spans, default=0)

    def session_rows(self):
        """The records of the list the program keeps for its next start."""
        path = os.path.join(self.env["XDG_DATA_HOME"], "VELMAR", "VELMAR Audio Player",
                            "session.ppl")
        with open(path, "rb") as f:
            return [line.split(b'"')[1] for line in f.read().splitlines() if line]

    def settle(self, seconds=120):
        """Sends a key the program ignores and waits until it is handled and
        the loop has blocked: everything sent before it is done then."""
        sent = time.monotonic_ns()
        self.display.xdotool("key", "--clearmodifiers", "F12")
        key = self.wait_line("key", sent, seconds)
        return int(self.wait_line("idle", int(key[1]), seconds)[1])

    def keys(self, *names, delay_ms=60):
        self.display.xdotool("key", "--clearmodifiers", "--delay", str(delay_ms), *names)

    def resident_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return -1

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.stderr.close()
        shutil.rmtree(self.home, ignore_errors=True)


def focus(gui):
    """Waits for the main window and gives it the focus."""
    def window():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                              f"^(.* - )?{APP_TITLE}$"], env=gui.env, capture_output=True)
        return out.stdout.split()[:1]
    Display.wait(lambda: bool(window()), 60, "the main window")
    gui.display.xdotool("windowactivate", "--sync", window()[0].decode())


def place(rows_line):
    """The viewport's and the scroll bar's rectangles from a rows line."""
    numbers = [int(v) for v in rows_line[3:11]]
    return numbers[:4], numbers[4:]


def click(gui, x, y, modifier=None):
    if modifier:
        gui.display.xdotool("keydown", modifier)
    gui.display.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
    if modifier:
        gui.display.xdotool("keyup", modifier)


def drag(gui, start, end, steps=8):
    """A press, moves in steps and a release (a row drag runs its own event
    loop until the release)."""
    gui.display.xdotool("mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        gui.display.xdotool("mousemove", "--sync", str(x), str(y))
    # Once more at the target, so the drop target has seen the pointer there.
    gui.display.xdotool("mousemove", "--sync", str(end[0] + 1), str(end[1]))
    gui.display.xdotool("mousemove", "--sync", str(end[0]), str(end[1]))
    gui.display.xdotool("mouseup", "1")


def select_first_half(gui, viewport, bar):
    """Ctrl+Home selects row 0; the scroll bar's thumb is dragged to the
    middle and a shift+click there extends the selection over half the rows."""
    gui.keys("ctrl+Home")
    gui.settle()
    bx, by, bw, bh = bar
    # The thumb sits at the top of the bar after ctrl+Home, below the arrow
    # button (as tall as the bar is wide).
    drag(gui, (bx + bw // 2, by + bw + 3), (bx + bw // 2, by + bh // 2 + 3))
    gui.settle()
    vx, vy, vw, vh = viewport
    click(gui, vx + vw // 2, vy + vh // 2, "shift")
    gui.settle()


def phase(gui, action):
    """The longest busy span from before the action to the idle after it."""
    begin = time.monotonic_ns()
    action()
    end = gui.settle()
    return gui.longest_busy_us(begin, end) / 1000.0


class Fixtures:
    """The files every case reads, made once: 100,000 distinct small WAV
    files in folders of 1,000, the .ppl naming them, a 5,000-row .ppl whose
    first track plays long and a 1,000-row one."""

    def __init__(self, root):
        self.folder = os.path.join(root, "library")
        names = []
        for i in range(ROWS):
            sub = os.path.join(self.folder, f"album{i // 1000:03d}")
            if i % 1000 == 0:
                os.makedirs(sub)
            name = os.path.join(sub, f"{i:06d}.wav")
            with open(name, "wb") as f:
                f.write(wav_bytes(SHORT_FRAMES, seed=i & 0xFF))
            names.append(name)
        self.names = names
        short = [(n, SHORT_FRAMES) for n in names]
        self.big = os.path.join(root, "big.ppl")
        write_ppl(self.big, short)
        long_track = os.path.join(root, "long.wav")
        with open(long_track, "wb") as f:
            f.write(wav_bytes(LONG_FRAMES))
        self.five = os.path.join(root, "five.ppl")
        write_ppl(self.five, [(long_track, LONG_FRAMES)] + short[:4999])
        self.thousand = os.path.join(root, "thousand.ppl")
        write_ppl(self.thousand, short[:1000])


def start_case(display, binary, root):
    """Exec to the first painted window, an empty list (ms)."""
    gui = Gui(display, binary, root, [])
    try:
        return (int(gui.wait_line("window")[1]) - gui.start) / 1e6
    finally:
        gui.close()


def open_case(display, binary, root, arg):
    """Exec with 100,000 rows to the first rows painted (ms)."""
    gui = Gui(display, binary, root, [arg])
    try:
        line = gui.wait_line("rows", accept=lambda f: int(f[2]) >= ROWS, seconds=300)
        return (int(line[1]) - gui.start) / 1e6
    finally:
        gui.close()


def edit_case(display, binary, root, fixtures, edit, prefix=()):
    """The longest stalls (ms) while paging and selecting over 100,000 rows
    and while removing or moving (edit) the first half of them; the list the
    program keeps afterwards is checked for what the edit should have done."""
    gui = Gui(display, binary, root, [*prefix, fixtures.big])
    try:
        gui.wait_line("rows", accept=lambda f: int(f[2]) >= ROWS, seconds=300)
        focus(gui)
        gui.settle()
        viewport, bar = place([f for f in gui.lines if f[0] == "rows"][-1])
        vx, vy, vw, vh = viewport
        stalls = {"scroll": phase(gui, lambda: gui.keys(
            *(["Next"] * 20), "ctrl+End", *(["Prior"] * 20), "ctrl+Home", "End", "Home"))}
        stalls["select"] = phase(gui, lambda: (
            gui.keys("ctrl+a"), gui.settle(), click(gui, vx + vw // 2, vy + 5),
            gui.keys("ctrl+End"), gui.settle(),
            click(gui, vx + vw // 2, vy + vh - 5, "shift")))
        select_first_half(gui, viewport, bar)
        if edit == "remove":
            stalls[edit] = phase(gui, lambda: gui.keys("Delete"))
        else:
            # The selected half dragged onto the last visible row.
            stalls[edit] = phase(gui, lambda: drag(
                gui, (vx + vw // 2, vy + vh // 2), (vx + vw // 2, vy + vh - 3)))
        expected = [os.fsencode(os.path.basename(n)) for n in fixtures.names]

        def done():
            # The kept list is written in the background after the change.
            try:
                kept = [os.path.basename(p) for p in gui.session_rows()]
            except (FileNotFoundError, IndexError):
                return False
            if edit == "remove":
                return ROWS * 4 // 10 < len(kept) < ROWS * 6 // 10 and \
                    kept == expected[-len(kept):]
            return sorted(kept) == expected and kept[0] != expected[0]
        Display.wait(done, 120, f"the kept list to show the {edit}")
        return stalls
    finally:
        gui.close()


def memory_case(display, binary, root, fixtures):
    """Resident MB with 5,000 rows while the first plays (the paced capture)."""
    gui = Gui(display, binary, root, [fixtures.five])
    try:
        gui.wait_line("rows", accept=lambda f: int(f[2]) >= 5000, seconds=120)
        focus(gui)
        gui.keys("ctrl+Home", "Return")
        gui.wait_line("title", accept=lambda f: f[3].startswith("long"), seconds=60)

        def audio_flowing():
            if not os.path.isdir(gui.capture):
                return False
            sizes = [os.path.getsize(os.path.join(gui.capture, n))
                     for n in os.listdir(gui.capture) if n.endswith(".wav")]
            return any(s > 44100 * 8 * 2 for s in sizes)  # two seconds played
        Display.wait(audio_flowing, 60, "the capture to grow")
        return gui.resident_kib() / 1024.0
    finally:
        gui.close()


def long_run_case(display, binary, root, fixtures):
    """Resident MB after 1,000 tracks minus after 10 (the unpaced capture),
    read by the program when its title names the next track."""
    gui = Gui(display, binary, root, [fixtures.thousand], device="File capture (unpaced)")
    try:
        gui.wait_line("rows", accept=lambda f: int(f[2]) >= 1000, seconds=120)
        focus(gui)
        gui.keys("ctrl+Home", "Return")

        def track_at_least(n):
            def accept(fields):
                number = re.match(r"(\d{6})", fields[3])
                return number is not None and int(number.group(1)) >= n
            return accept
        after10 = gui.wait_line("title", accept=track_at_least(10), seconds=120)
        last = gui.wait_line("title", accept=track_at_least(999), seconds=600)
        done = gui.wait_line("title", int(last[1]), accept=lambda f: f[3] == APP_TITLE,
                             seconds=600)
        return (int(done[2]) - int(after10[2])) / 1024.0
    finally:
        gui.close()


def gui_rows(binary, runs, root=None):
    """Rows for bench/RESULTS.md: (case, ours, None, None, goal, None)."""
    root = tempfile.mkdtemp(prefix="velmar-gui-bench-", dir=root)
    rows = []

    def row(name, value, goal):
        rows.append((name, value, None, None, goal, None))
        print(f"{name}: {value:.1f} (goal {goal})", flush=True)
    display = None
    try:
        display = Display(root)
        fixtures = Fixtures(root)
        row("GUI: exec to the first painted window, empty list (ms)",
            statistics.median(start_case(display, binary, root) for _ in range(runs)),
            "<= 100 ms")
        for what, arg in (("a 100,000-row .ppl", fixtures.big),
                          ("a 100,000-file folder", fixtures.folder)):
            row(f"GUI: exec with {what} to its first rows painted (ms)",
                statistics.median(open_case(display, binary, root, arg) for _ in range(runs)),
                "<= 1000 ms")
        stalls = {}
        for edit in ("remove", "move"):
            for key, ms in edit_case(display, binary, root, fixtures, edit).items():
                stalls[key] = max(stalls.get(key, 0.0), ms)
        for key, what in (("scroll", "paging and jumping over 100,000 rows"),
                          ("select", "selecting all, a shift+click over 100,000 rows"),
                          ("remove", "removing half of 100,000 rows"),
                          ("move", "moving half of 100,000 rows")):
            row(f"GUI: longest event-loop stall, {what} (ms)", stalls[key], "<= 50 ms")
        row("GUI: resident with 5,000 rows while playing (MB)",
            statistics.median(memory_case(display, binary, root, fixtures)
                              for _ in range(runs)), "<= 60 MB")
        row("GUI: resident after 1,000 tracks minus after 10 (MB)",
            statistics.median(long_run_case(display, binary, root, fixtures)
                              for _ in range(runs)), "<= 1 MB")
    finally:
        if display is not None:
            display.close()
        shutil.rmtree(root, ignore_errors=True)
    return rows


if __name__ == "__main__":
    import sys
    gui_rows(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
