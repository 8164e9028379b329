"""mpc, Debian's command-line client, drives the daemon through the queue,
playback, seeking, the options and stored playlists."""

import os
import unittest

from serve_harness import Daemon, wait_until, write_wav


class MpcDrivesTheDaemon(unittest.TestCase):
    def setUp(self):
        self.daemon = Daemon(music="", device="File capture")
        music = os.path.join(self.daemon.root, "music")
        # Long enough not to end while the test works with them.
        write_wav(os.path.join(music, "album", "01-first.wav"), 8000 * 120, rate=8000)
        write_wav(os.path.join(music, "album", "02-second.wav"), 8000 * 120, rate=8000, seed=5)
        write_wav(os.path.join(music, "single.wav"), 8000, rate=8000, seed=9)
        self.daemon.command[self.daemon.command.index("--music-dir") + 1] = music
        self.daemon.start()
        self.watcher = self.daemon.client()

    def tearDown(self):
        self.daemon.close()

    def test_queue_playback_seek_options_and_stored_playlists(self):
        d = self.daemon
        self.assertEqual(d.mpc("ls").stdout.split(), ["album", "single.wav"])
        self.assertEqual(d.mpc("ls", "album").stdout.split(), ["album/01-first.wav", "album/02-second.wav"])
        d.mpc("add", "album")
        queued = d.mpc("-f", "%file%", "playlist").stdout
        self.assertEqual(queued, "album/01-first.wav\nalbum/02-second.wav\n")

        d.mpc("play")
        wait_until(self.watcher, lambda s: s["state"] == "play" and s.get("song") == "0")
        status = d.mpc("status").stdout
        self.assertIn("[playing] #1/2", status)

        d.mpc("pause")
        wait_until(self.watcher, lambda s: s["state"] == "pause")
        self.assertIn("[paused]", d.mpc("status").stdout)
        d.mpc("play")
        wait_until(self.watcher, lambda s: s["state"] == "play")

        d.mpc("next")
        status = wait_until(self.watcher, lambda s: s["state"] == "play" and s.get("song") == "1")
        self.assertEqual(d.mpc("current", "-f", "%file%").stdout, "album/02-second.wav\n")
        self.assertEqual(status["audio"], "8000:16:2")
        self.assertEqual(status["duration"], "120.000")

        d.mpc("seek", "0:40")
        status = wait_until(self.watcher, lambda s: s.get("song") == "1" and float(s.get("elapsed", 0)) >= 40)
        self.assertLess(float(status["elapsed"]), 100)
        self.assertIn("[playing] #2/2", d.mpc("status").stdout)

        d.mpc("repeat", "on")
        d.mpc("random", "on")
        status = self.watcher.status()
        self.assertEqual((status["repeat"], status["random"], status["single"]), ("1", "1", "0"))
        d.mpc("random", "off")
        # The volume is fixed: mpc reports the refusal.
        self.assertNotEqual(d.mpc("volume", "50", check=False).returncode, 0)

        d.mpc("save", "mine")
        self.assertEqual(d.mpc("lsplaylists").stdout, "mine\n")
        with open(os.path.join(d.playlists, "mine.m3u8"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "#EXTM3U\nalbum/01-first.wav\nalbum/02-second.wav\n")
        self.assertNotEqual(d.mpc("save", "mine", check=False).returncode, 0)

        d.mpc("clear")
        wait_until(self.watcher, lambda s: s["playlistlength"] == "0" and s["state"] == "stop")
        self.assertEqual(d.mpc("playlist").stdout, "")
        d.mpc("load", "mine")
        self.assertEqual(d.mpc("-f", "%file%", "playlist").stdout, queued)
        d.mpc("add", "single.wav")
        # mpc counts places from 1.
        d.mpc("del", "2")
        self.assertEqual(d.mpc("-f", "%file%", "playlist").stdout, "album/01-first.wav\nsingle.wav\n")
        d.mpc("move", "2", "1")
        self.assertEqual(d.mpc("-f", "%file%", "playlist").stdout, "single.wav\nalbum/01-first.wav\n")
        d.mpc("rm", "mine")
        self.assertEqual(d.mpc("lsplaylists").stdout, "")
        self.assertEqual(d.terminate(), 0)


if __name__ == "__main__":
    unittest.main()
