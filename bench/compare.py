#!/usr/bin/env python3
"""Whole processes side by side: velmar-play against the tools people compare
it with, run alternately on the same input, the median of the per-pair ratios
reported. Writes a Markdown table to the file named by --out (bench/RESULTS.md
through scripts/bench).

Cases: renders through "File capture (unpaced)" against sox, flac, ffmpeg,
mpg123 and a plain copy of DSD audio; the folder listing against reading
every header with find and head; the time from exec to the first audio
bytes in the capture file."""

import argparse
import ctypes
import datetime
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

CAPTURE = "File capture (unpaced)"


def run_measured(command, env):
    """Runs a command; returns (seconds, peak resident MB) of that process."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({proc.returncode}): {err.strip()}")
    return seconds, usage.ru_maxrss / 1024.0


def run_shell(script, env):
    return run_measured(["bash", "-c", script], env)


class Bench:
    def __init__(self, player, runs):
        self.player = player
        self.runs = runs
        self.root = tempfile.mkdtemp(prefix="velmar-bench-")
        self.env = dict(os.environ)
        self.env["XDG_DATA_HOME"] = os.path.join(self.root, "data")
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.root, "config")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.root, "run")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.capture_dir = os.path.join(self.env["XDG_DATA_HOME"], "VELMAR",
                                        "VELMAR Audio Player", "capture")
        self.rows = []

    def path(self, name):
        return os.path.join(self.root, name)

    def clean_outputs(self):
        shutil.rmtree(self.capture_dir, ignore_errors=True)
        for name in ("out.wav", "out.raw"):
            try:
                os.remove(self.path(name))
            except FileNotFoundError:
                pass

    def ours(self, *args):
        return [self.player, "--device", CAPTURE, "--quiet", *args]

    def side_by_side(self, goal_name, goal, ours, peer):
        """Alternates the two commands; the median of ours / peer."""
        ratios, ours_s, peer_s, ours_mb = [], [], [], []
        for i in range(self.runs):
            # Alternate which goes first, so a warming cache favours neither.
            order = [(ours, True), (peer, False)] if i % 2 == 0 else [(peer, False), (ours, True)]
            pair = {}
            for command, is_ours in order:
                self.clean_outputs()
                if isinstance(command, str):
                    seconds, mb = run_shell(command, self.env)
                else:
                    seconds, mb = run_measured(command, self.env)
                pair[is_ours] = (seconds, mb)
            ratios.append(pair[True][0] / pair[False][0])
            ours_s.append(pair[True][0])
            peer_s.append(pair[False][0])
            ours_mb.append(pair[True][1])
        ratio = statistics.median(ratios)
        self.rows.append((goal_name, statistics.median(ours_s), statistics.median(peer_s),
                          ratio, goal, max(ours_mb)))
        print(f"{goal_name}: {ratio:.2f}x (goal {goal})", flush=True)


def make_dsf(path, seconds, rate):
    """A stereo DSF of a 1 kHz-ish square wave in DSD, blocks of 4096 bytes."""
    channels, block = 2, 4096
    bytes_per_channel = rate // 8 * seconds
    blocks = -(-bytes_per_channel // block)
    one_block = bytes([0xF0 if (i // 44) % 2 == 0 else 0x0F for i in range(block)])
    data_size = blocks * block * channels
    with open(path, "wb") as f:
        f.write(b"DSD " + struct.pack("<QQQ", 28, 28 + 52 + 12 + data_size, 0))
        f.write(b"fmt " + struct.pack("<QIIIIIIQII", 52, 1, 0, 2, channels, rate, 1,
                                     bytes_per_channel * 8, block, 0))
        f.write(b"data" + struct.pack("<Q", 12 + data_size))
        chunk = one_block * channels
        for _ in range(blocks):
            f.write(chunk)


class Inotify:
    """Just enough of inotify to see a capture file grow."""

    IN_MODIFY, IN_CREATE = 0x2, 0x100

    def __init__(self):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")

    def watch(self, folder):
        if self.libc.inotify_add_watch(self.fd, folder.encode(),
                                       self.IN_MODIFY | self.IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)

    def close(self):
        os.close(self.fd)


def first_audio_time(bench, track, header_limit=4096):
    """Seconds from exec to the capture file holding more than its header."""
    import select
    bench.clean_outputs()
    os.makedirs(bench.capture_dir, exist_ok=True)
    notify = Inotify()
    notify.watch(bench.capture_dir)
    start = time.perf_counter()
    proc = subprocess.Popen(bench.ours(track), env=bench.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    seen = None
    poller = select.poll()
    poller.register(notify.fd, select.POLLIN)
    while seen is None and proc.poll() is None:
        if poller.poll(1000):
            os.read(notify.fd, 65536)
            for name in os.listdir(bench.capture_dir):
                full = os.path.join(bench.capture_dir, name)
                if os.path.isfile(full) and os.path.getsize(full) > header_limit:
                    seen = time.perf_counter() - start
                    break
    proc.wait()
    notify.close()
    if seen is None:
        raise RuntimeError("no audio reached the capture file")
    return seen


def gui_scale_rows(gui, runs):
    """The GUI's rows (bench/gui_scale.py), beside this file."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    import gui_scale
    return gui_scale.gui_rows(gui, runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--gui", help="the GUI program; its rows need Xvfb, openbox, xdotool")
    args = parser.parse_args()
    bench = Bench(os.path.abspath(args.player), args.runs)
    env = bench.env
    try:
        def sh(command):
            subprocess.run(command, shell=True, check=True, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        wav = bench.path("ten-minutes-96-24.wav")
        sh(f"sox -n -r 96000 -b 24 -c 2 '{wav}' synth 600 sine 220:880 sine 330:990 gain -6")
        flac = bench.path("ten-minutes-96-24.flac")
        sh(f"flac -s -5 -o '{flac}' '{wav}'")
        mp3 = bench.path("five-minutes-320.mp3")
        src = bench.path("five-minutes.wav")
        sh(f"sox -n -r 44100 -b 16 -c 2 '{src}' synth 300 pinknoise sine 440 gain -9")
        sh(f"lame --quiet -b 320 '{src}' '{mp3}'")
        os.remove(src)
        dsf = bench.path("one-minute-dsd128.dsf")
        make_dsf(dsf, 60, 5644800)
        out = bench.path("out.wav")

        bench.side_by_side("WAV 96/24 10 min render / sox", "<= 0.6",
                           bench.ours(wav), ["sox", wav, "-b", "32", out])
        bench.side_by_side("FLAC 96/24 10 min render / flac -d", "<= 0.7",
                           bench.ours(flac), ["flac", "-s", "-d", "-f", "-o", out, flac])
        bench.side_by_side("FLAC 96/24 10 min render / ffmpeg -threads 1", "<= 1.0",
                           bench.ours(flac),
                           ["ffmpeg", "-v", "quiet", "-threads", "1", "-y", "-i", flac, out])
        if shutil.which("mpg123"):
            bench.side_by_side("MP3 320k 5 min render / mpg123 -w", "<= 0.9",
                               bench.ours(mp3), ["mpg123", "-q", "-w", out, mp3])
        bench.side_by_side("DSF DSD128 1 min native render / ffmpeg copy", "<= 0.8",
                           [*bench.ours("--dsd", "native", dsf)],
                           ["ffmpeg", "-v", "quiet", "-y", "-i", dsf, "-map", "0:a", "-c:a",
                            "copy", "-f", "data", bench.path("out.raw")])

        folder = bench.path("library")
        os.makedirs(folder)
        small = bench.path("small.wav")
        sh(f"sox -n -r 44100 -b 16 -c 2 '{small}' synth 0.05 sine 440")
        with open(small, "rb") as f:
            small_bytes = f.read()
        for i in range(args.files):
            sub = os.path.join(folder, f"album{i // 100:03d}")
            os.makedirs(sub, exist_ok=True)
            with open(os.path.join(sub, f"{i % 100:02d} track.wav"), "wb") as f:
                f.write(small_bytes)
        sh(f"find '{folder}' -type f -print0 | xargs -0 cat > /dev/null")  # a warm cache
        bench.side_by_side(f"--list over {args.files} files / find, xargs head -c 44", "<= 1.5",
                           [bench.player, "--list", folder],
                           f"find '{folder}' -type f -print0 | xargs -0 head -q -c 44 > /dev/null")

        short = bench.path("two-seconds.wav")
        sh(f"sox -n -r 44100 -b 16 -c 2 '{short}' synth 2 sine 440")
        firsts = [first_audio_time(bench, short) for _ in range(bench.runs)]
        bench.rows.append(("exec to the first audio byte, WAV (ms)",
                           statistics.median(firsts) * 1000, None, None, "<= 10 ms", None))
        short_dsf = bench.path("two-seconds.dsf")
        make_dsf(short_dsf, 2, 2822400)
        firsts = [first_audio_time(bench, short_dsf) for _ in range(bench.runs)]
        bench.rows.append(("exec to the first audio byte, DSF native (ms)",
                           statistics.median(firsts) * 1000, None, None, "<= 10 ms", None))
    finally:
        shutil.rmtree(bench.root, ignore_errors=True)
    if args.gui:
        bench.rows += gui_scale_rows(os.path.abspath(args.gui), bench.runs)

    cores = os.cpu_count()
    today = datetime.date.today().isoformat()
    lines = [
        "# Benchmark results",
        "",
        f"Written by `bash scripts/bench` on {today}, {cores} cores; medians of "
        f"{bench.runs} alternating runs, whole processes from exec to exit. "
        "Ratio = ours / peer (below 1 is faster).",
        "",
        "| case | ours | peer | ratio | goal | our peak RSS |",
        "|---|---|---|---|---|---|",
    ]
    for name, ours, peer, ratio, goal, mb in bench.rows:
        if ratio is None:
            lines.append(f"| {name} | {ours:.1f} | | | {goal} | |")
        else:
            lines.append(f"| {name} | {ours:.3f} s | {peer:.3f} s | {ratio:.2f} | {goal} "
                         f"| {mb:.0f} MB |")
    extra = os.environ.get("VELMAR_BENCH_NOTES")
    if extra and os.path.isfile(extra):
        with open(extra) as f:
            lines += ["", f.read().rstrip()]
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"wrote {args.out}")


if __name__ == "__main__":
    sys.exit(main())
