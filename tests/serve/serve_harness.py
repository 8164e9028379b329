"""The real daemon (velmar-play --serve) for the protocol tests: private
user folders, music made by the test, a loopback port chosen by the system,
and the file-capture devices to hear what it played."""

import array
import os
import queue
import shutil
import signal
import socket
import stat
import struct
import subprocess
import tempfile
import threading

import mpd

VELMAR_PLAY = os.environ["VELMAR_PLAY_BIN"]
# Guards only: every wait below ends on an event long before them.
START_LIMIT = 120
RUN_LIMIT = 120


def pattern(frames, channels, seed=0):
    """16-bit samples that are never zero, frame by frame."""
    return array.array(
        "h", (((i * 53 + c * 7 + seed) % 20000) + 3 for i in range(frames) for c in range(channels))
    )


def write_wav(path, frames, rate=44100, channels=2, seed=0):
    samples = pattern(frames, channels, seed)
    data = samples.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt "
    header += struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * 2 * channels, 2 * channels, 16)
    header += b"data" + struct.pack("<I", len(data))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + data)
    return samples


class Capture:
    """One capture file read back: its format and its sample bytes."""

    def __init__(self, path):
        with open(path, "rb") as f:
            raw = f.read()
        self.path = path
        assert raw[0:4] in (b"RIFF", b"RF64") and raw[8:12] == b"WAVE", path
        if raw[0:4] == b"RIFF":
            assert struct.unpack_from("<I", raw, 4)[0] == len(raw) - 8, "RIFF size is not the file size"
        offset = 12
        self.rate = self.channels = self.bits = None
        self.data = None
        while offset + 8 <= len(raw):
            cid = raw[offset : offset + 4]
            size = struct.unpack_from("<I", raw, offset + 4)[0]
            body = offset + 8
            if cid == b"fmt ":
                _, self.channels, self.rate, _, _, self.bits = struct.unpack_from("<HHIIHH", raw, body)
            elif cid == b"data":
                assert body + size == len(raw), "data size is not the rest of the file"
                self.data = raw[body : body + size]
            offset = body + size + (size & 1)
        assert self.data is not None and self.bits == 32, path
        assert len(self.data) % (4 * self.channels) == 0, "a partial frame at the end"

    def lead_in_bytes(self):
        """Bytes of silence before the first sound, in whole frames."""
        stripped = self.data.lstrip(b"\0")
        frame = 4 * self.channels
        return (len(self.data) - len(stripped)) // frame * frame

    def check_exact(self, samples, whole=True):
        """The sound is the 16-bit samples in 32-bit words, after silence
        and (when whole) followed only by silence. Returns the frames heard."""
        expected = array.array("i", (s << 16 for s in samples)).tobytes()
        start = self.lead_in_bytes()
        heard = self.data[start : start + len(expected)]
        if whole:
            assert len(heard) == len(expected), f"{len(heard)} of {len(expected)} bytes in {self.path}"
        assert heard == expected[: len(heard)], f"the sound differs in {self.path}"
        assert self.data[start + len(heard) :].strip(b"\0") == b"", "sound after the track"
        return len(heard) // (4 * self.channels)


class Daemon:
    def __init__(self, music, device="File capture", extra=(), listen="127.0.0.1:0"):
        self.root = tempfile.mkdtemp(prefix="velmar-serve-")
        self.env = dict(os.environ)
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
            folder = os.path.join(self.root, name.lower())
            os.makedirs(folder, mode=0o700)
            self.env[name] = folder
        self.env["HOME"] = self.root
        if music is None:
            # An empty folder of its own: indexing a real tree (such as /) would
            # keep a busy machine's daemon from its clients.
            music = os.path.join(self.root, "music")
            os.makedirs(music)
        self.music = music
        self.capture_folder = os.path.join(self.env["XDG_DATA_HOME"], "VELMAR", "VELMAR Audio Player", "capture")
        self.playlists = os.path.join(self.env["XDG_DATA_HOME"], "VELMAR", "VELMAR Audio Player", "playlists")
        self.socket_path = os.path.join(self.env["XDG_RUNTIME_DIR"], "velmar", "mpd.socket")
        self.command = [VELMAR_PLAY, "--serve", "--music-dir", music, "--listen", listen, "--device", device]
        self.command += list(extra)
        self.proc = None
        self.port = None
        self.errors = []

    def start(self):
        self.proc = subprocess.Popen(
            self.command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=self.env
        )
        lines = queue.Queue()

        def read():
            for raw in self.proc.stderr:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                self.errors.append(line)
                lines.put(line)
            lines.put(None)

        threading.Thread(target=read, daemon=True).start()
        while True:
            line = lines.get(timeout=START_LIMIT)
            if line is None:
                raise AssertionError("the daemon ended before listening: " + "\n".join(self.errors))
            if "listening on 127.0.0.1:" in line:
                self.port = int(line.split("listening on 127.0.0.1:")[1].split()[0].rstrip(","))
                return self

    def client(self, local=False):
        c = mpd.MPDClient()
        c.timeout = RUN_LIMIT
        if local:
            c.connect(self.socket_path)
        else:
            c.connect("127.0.0.1", self.port)
        return c

    def mpc(self, *args, check=True):
        run = subprocess.run(
            ["mpc", "--host=127.0.0.1", f"--port={self.port}", *args],
            capture_output=True,
            text=True,
            timeout=RUN_LIMIT,
            env=self.env,
        )
        if check:
            assert run.returncode == 0, f"mpc {' '.join(args)}: {run.stderr}"
        return run

    def terminate(self):
        """SIGTERM; the exit status."""
        self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout=RUN_LIMIT)

    def captures(self):
        if not os.path.isdir(self.capture_folder):
            return []
        names = sorted(n for n in os.listdir(self.capture_folder) if n.endswith(".wav"))
        return [os.path.join(self.capture_folder, n) for n in names]

    def close(self):
        if self.proc is not None:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait(timeout=RUN_LIMIT)
            self.proc.stderr.close()
        shutil.rmtree(self.root, ignore_errors=True)


def wait_until(client, predicate, subsystems=("player", "playlist", "options")):
    """Waits on idle events until the status fits; the status that fits.
    Events are kept per client between idles, so none is missed."""
    while True:
        status = client.status()
        if predicate(status):
            return status
        client.idle(*subsystems)


def socket_mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def raw_connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=RUN_LIMIT)
    greeting = b""
    while not greeting.endswith(b"\n"):
        part = s.recv(64)
        if not part:
            break
        greeting += part
    return s, greeting


def ask(sock, line):
    """Sends one request line; the reply up to its OK or ACK line."""
    sock.sendall(line.encode() + b"\n")
    return read_reply(sock)


def read_reply(sock):
    """The reply up to its OK or ACK line; what came before the end of the
    connection when it ends first."""
    reply = b""
    while True:
        part = sock.recv(65536)
        if not part:
            return reply.decode("utf-8", "replace")
        reply += part
        text = reply.decode("utf-8", "replace")
        lines = text.split("\n")
        if len(lines) >= 2 and (lines[-2] == "OK" or lines[-2].startswith("ACK ")):
            return text
