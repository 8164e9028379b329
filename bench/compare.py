#!/usr/bin/env python3
"""Whole processes side by side: velmar-play against the tools people compare
it with, run alternately on the same input, the median of the per-pair ratios
reported. Writes a Markdown table to the file named by --out (bench/RESULTS.md
through scripts/bench).

Cases: renders through "File capture (unpaced)" against sox, flac, ffmpeg,
mpg123 and a plain copy of DSD audio; the folder listing against reading
every header with find and head; the time from exec to the first audio
bytes in the capture file; the cost of playing into the paced test DAC beside
MPD (bench_vs_mpd) and the memory of a run of 1,000 tracks."""

import argparse
import ctypes
import datetime
import json
import os
import re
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


# ---- playback cost beside MPD, long runs ------------------------------------

# bench_vs_mpd's cases, in its order.
MPD_CASES = ["44.1/16 WAV", "192/24 WAV", "MP3 320k", "DSD64 native", "DSD64 DoP",
             "DSD256 native"]


def playback_cost_rows(bench, seconds):
    """velmar-play and MPD playing the same file into their own instances of
    the paced test DAC (bench_vs_mpd, run beside the player): CPU of the whole
    process per second of playback (ours from exec to exit, MPD's from its play
    command to its stop), context switches a second at 44.1 kHz, peak memory;
    medians of alternating runs."""
    program = os.path.join(os.path.dirname(bench.player), "bench_vs_mpd")
    if not os.access(program, os.X_OK):
        raise RuntimeError(f"{program} is missing (a tree built with -DVELMAR_BENCH=ON)")
    env = dict(bench.env)
    env["VELMAR_BENCH_SECONDS"] = str(seconds)
    out = subprocess.run([program, f"--benchmark_repetitions={bench.runs}",
                          "--benchmark_format=json"], env=env, check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    runs = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        if entry.get("error_occurred"):
            raise RuntimeError(f"bench_vs_mpd {entry['name']}: {entry.get('error_message')}")
        case = int(entry["run_name"].split("/")[1])
        runs.setdefault(case, []).append(entry)

    def med(entries, key):
        return statistics.median(e[key] for e in entries)

    for case, entries in sorted(runs.items()):
        name = MPD_CASES[case]
        ratio = med(entries, "run_ratio")
        bench.rows.append((
            f"CPU a second of {name} into the paced test DAC / MPD "
            "(% of a core; ours from exec, MPD from play)",
            f"{med(entries, 'v_run_cpu%'):.2f} % ({med(entries, 'v_cpu%'):.2f} % playing)",
            f"{med(entries, 'mpd_run_cpu%'):.2f} % ({med(entries, 'mpd_cpu%'):.2f} % playing)",
            ratio, "<= 0.8",
            f"{max(e['v_peak_MiB'] for e in entries):.0f} MB "
            f"(MPD {max(e['mpd_peak_MiB'] for e in entries):.0f} MB)"))
        print(f"CPU {name} / MPD: {ratio:.2f}x (goal <= 0.8)", flush=True)
    if 0 in runs:
        entries = runs[0]
        ours = med(entries, "v_cs/s")
        bench.rows.append(("wake-ups (context switches) a second playing 44.1/16 WAV / MPD",
                           f"{ours:.1f}/s", f"{med(entries, 'mpd_cs/s'):.1f}/s",
                           med(entries, "cs_ratio"), "ours <= 25/s", ""))
        print(f"wake-ups at 44.1: {ours:.1f}/s (goal <= 25)", flush=True)


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for {pid}")


def long_run_row(bench, tracks=1000):
    """velmar-play playing a list of one-second tracks into the test DAC at
    50 times real time (the ALSA path of a real playback): resident memory
    when track 11 starts and when track tracks + 1 starts. Albums of ten
    tracks alternate 44.1 and 48 kHz, so the device is opened again now and
    then as in a long session. The worst of the runs."""
    dac = os.path.join(os.path.dirname(bench.player), "alsa",
                       "libasound_module_pcm_velmartest.so")
    if not os.path.isfile(dac):
        raise RuntimeError(f"{dac} is missing (a tree built with -DVELMAR_BENCH=ON)")
    conf = bench.path("alsa-long.conf")
    with open(conf, "w") as f:
        f.write("</usr/share/alsa/alsa.conf>\n"
                f'pcm_type.velmartest {{ lib "{dac}" }}\n'
                'pcm.bench_fast { type velmartest formats "S32_LE DSD_U32_BE" '
                "rate_min 44100 rate_max 384000 channels 2 speed 50 }\n"
                'velmar.outputs { bench_fast "Bench DAC" }\n')
    env = dict(bench.env)
    env["ALSA_CONFIG_PATH"] = conf
    folder = bench.path("long-run")
    os.makedirs(folder)
    files = []
    for rate in (44100, 48000):
        one = os.path.join(folder, f"one-{rate}.wav")
        subprocess.run(["sox", "-n", "-r", str(rate), "-b", "16", "-c", "2", one,
                        "synth", "1", "sine", "440", "gain", "-9"], check=True)
        files.append(one)
    playlist = os.path.join(folder, "long.m3u8")
    with open(playlist, "w") as f:
        for i in range(tracks + 1):
            album = folder + f"/album{i // 10:03d}"
            os.makedirs(album, exist_ok=True)
            track = os.path.join(album, f"{i % 10:02d}.wav")
            os.link(files[(i // 10) % 2], track)
            f.write(track + "\n")
    pattern = re.compile(rb"\[(\d+)/\d+\]")
    growth = []
    for _ in range(min(bench.runs, 3)):
        proc = subprocess.Popen([bench.player, "--device", "Bench DAC (bench_fast)", playlist],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        early = late = None
        for line in proc.stdout:
            m = pattern.search(line)
            if not m:
                continue
            index = int(m.group(1))
            if early is None and index > 10:
                early = resident_kb(proc.pid)
            if index > tracks:
                late = resident_kb(proc.pid)
                break
        proc.stdout.close()
        if proc.wait() != 0 or early is None or late is None:
            raise RuntimeError(f"the run of {tracks} tracks failed ({proc.returncode})")
        growth.append((late - early) / 1024.0)
    shutil.rmtree(folder, ignore_errors=True)
    worst = max(growth)
    bench.rows.append((f"resident memory after {tracks} tracks minus after 10",
                       f"{worst:+.2f} MB", "", None, "<= 1 MB", ""))
    print(f"long run: {worst:+.2f} MB (goal <= 1 MB)", flush=True)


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
    parser.add_argument("--play-seconds", type=int, default=30,
                        help="track length of the cases beside MPD")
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

        playback_cost_rows(bench, args.play_seconds)
        long_run_row(bench)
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
        if isinstance(ours, str):
            shown = "" if ratio is None else f"{ratio:.2f}"
            lines.append(f"| {name} | {ours} | {peer} | {shown} | {goal} | {mb} |")
        elif ratio is None:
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
