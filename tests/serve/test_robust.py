"""Hostile and ending cases while music plays on the paced capture device:
a 10 MB line, a thousand connections, more clients than allowed, and
SIGTERM in the middle of a track. What was captured must be exactly the
track (or, cut by the signal, exactly its beginning) in a whole file."""

import os
import unittest

from serve_harness import Daemon, Capture, ask, raw_connect, read_reply, wait_until, write_wav

RATE = 44100
MAX_CLIENTS = 100


class HostileClientsDoNotDisturbPlayback(unittest.TestCase):
    def setUp(self):
        self.daemon = Daemon(music="", device="File capture")
        music = os.path.join(self.daemon.root, "music")
        # Long enough to outlast the hostile clients by far (they take well
        # under a second on a busy machine), so they meet a playing track.
        self.samples = write_wav(os.path.join(music, "track.wav"), RATE * 10, rate=RATE)
        self.daemon.command[self.daemon.command.index("--music-dir") + 1] = music
        self.daemon.start()

    def tearDown(self):
        self.daemon.close()

    def test_long_lines_and_many_connections_while_playing(self):
        watcher = self.daemon.client()
        watcher.add("track.wav")
        watcher.play()
        wait_until(watcher, lambda s: s["state"] == "play")

        # A 10 MB line without an end: refused and closed long before its end.
        flood, greeting = raw_connect(self.daemon.port)
        self.assertEqual(greeting, b"OK MPD 0.23.0\n")
        chunk = b"a" * 65536
        sent = 0
        try:
            while sent < 10 * 1024 * 1024:
                flood.sendall(chunk)
                sent += len(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass
        try:
            reply = read_reply(flood)
            self.assertTrue(reply == "" or reply.startswith("ACK [2@0] {} line too long"), reply)
            self.assertEqual(flood.recv(10), b"")
        except ConnectionResetError:
            pass
        flood.close()
        self.assertLess(sent, 10 * 1024 * 1024, "the whole line was taken")

        # A thousand connections, each greeted; half leave without a word.
        for i in range(1000):
            s, greeting = raw_connect(self.daemon.port)
            self.assertEqual(greeting, b"OK MPD 0.23.0\n")
            if i % 2 == 0:
                self.assertEqual(ask(s, "ping"), "OK\n")
            s.close()

        # More clients than allowed: those past the bound are closed at once,
        # ungreeted. (A few of the thousand may not be reaped yet, so the
        # greeted ones are counted, not required to be exactly the rest.)
        attempts = [raw_connect(self.daemon.port) for _ in range(MAX_CLIENTS + 20)]
        greeted = sum(1 for _, g in attempts if g == b"OK MPD 0.23.0\n")
        refused = sum(1 for _, g in attempts if g == b"")
        self.assertEqual(greeted + refused, len(attempts))
        self.assertLessEqual(greeted, MAX_CLIENTS - 1)
        self.assertGreaterEqual(greeted, MAX_CLIENTS - 10)
        for s, _ in attempts:
            s.close()

        # A client that asks for much and reads nothing: its replies wait (it
        # is not read from while they do), the others are served meanwhile.
        slow, _ = raw_connect(self.daemon.port)
        slow.setblocking(False)
        request = b"commands\n" * 8000
        try:
            while request:
                request = request[slow.send(request) :]
        except BlockingIOError:
            pass
        for _ in range(20):
            self.assertEqual(watcher.status()["state"], "play")
        slow.close()

        status = watcher.status()
        self.assertEqual(status["playlistlength"], "1")
        wait_until(watcher, lambda s: s["state"] == "stop")
        watcher.close()
        self.assertEqual(self.daemon.terminate(), 0)
        captures = self.daemon.captures()
        self.assertEqual(len(captures), 1)
        Capture(captures[0]).check_exact(self.samples)


class SigtermLeavesTheCaptureWhole(unittest.TestCase):
    def test_sigterm_mid_track(self):
        daemon = Daemon(music="", device="File capture")
        try:
            music = os.path.join(daemon.root, "music")
            first = write_wav(os.path.join(music, "1-short.wav"), RATE * 3, rate=RATE)
            second = write_wav(os.path.join(music, "2-long.wav"), RATE * 60, rate=RATE, seed=11)
            daemon.command[daemon.command.index("--music-dir") + 1] = music
            daemon.start()
            c = daemon.client()
            c.add("")
            c.play()
            # The second track has started: the first one has gone to the
            # device, so the signal lands in the middle of playback.
            wait_until(c, lambda s: s["state"] == "play" and s.get("song") == "1")
            c.close()
            self.assertEqual(daemon.terminate(), 0)
            self.assertFalse(os.path.exists(daemon.socket_path))
            captures = daemon.captures()
            # Both tracks joined without a gap into one file.
            self.assertEqual(len(captures), 1)
            heard = Capture(captures[0]).check_exact(first + second, whole=False)
            self.assertGreater(heard, 0)
            self.assertLess(heard, RATE * 63)
        finally:
            daemon.close()


if __name__ == "__main__":
    unittest.main()
