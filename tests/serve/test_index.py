"""find, search and list over the daemon's tag index: built in the
background from the music folder with the player's readers (tagged MP3
files encoded by lame), and kept in the data folder, so a restart answers
at once without reading the files again."""

import os
import subprocess
import unittest

import mpd

from serve_harness import Daemon, write_wav

TAGS = [
    ("alpha/1.mp3", "Alpha Band", "First Light", "Opening", "1"),
    ("alpha/2.mp3", "Alpha Band", "First Light", "Closing", "2"),
    ("beta/1.mp3", "Beta", "Second Sun", "It's Opening Again", "1"),
]


def make_music(root):
    music = os.path.join(root, "music")
    source = os.path.join(root, "source.wav")
    write_wav(source, 44100 // 2)
    for path, artist, album, title, track in TAGS:
        target = os.path.join(music, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        subprocess.run(
            ["lame", "--quiet", "--id3v2-only", "--ta", artist, "--tl", album, "--tt", title, "--tn", track,
             source, target],
            check=True,
            timeout=120,
        )
    write_wav(os.path.join(music, "untagged.wav"), 4410)
    return music


def wait_for_index(client, songs):
    """Waits on update events until the walk has ended, then the index holds
    that many songs. Events are kept per client from its connection on, so
    none is missed."""
    while "updating_db" in client.status():
        client.idle("update")
    self_check = int(client.stats()["songs"])
    assert self_check == songs, f"{self_check} songs in the index"


class TagIndex(unittest.TestCase):
    def setUp(self):
        self.daemon = Daemon(music="", device="File capture (unpaced)")
        self.music = make_music(self.daemon.root)
        self.daemon.command[self.daemon.command.index("--music-dir") + 1] = self.music

    def tearDown(self):
        self.daemon.close()

    def test_find_search_list_and_a_restart(self):
        d = self.daemon.start()
        c = d.client()
        wait_for_index(c, 4)
        self.assertEqual([s["file"] for s in c.find("artist", "Alpha Band")], ["alpha/1.mp3", "alpha/2.mp3"])
        self.assertEqual(c.find("artist", "alpha band"), [])
        song = c.find("title", "It's Opening Again")[0]
        self.assertEqual((song["artist"], song["album"], song["track"]), ("Beta", "Second Sun", "1"))
        self.assertEqual([s["file"] for s in c.search("title", "OPENING")], ["alpha/1.mp3", "beta/1.mp3"])
        self.assertEqual([s["file"] for s in c.search("any", "second")], ["beta/1.mp3"])
        self.assertEqual([s["file"] for s in c.find("(Album == 'First Light')", "window", "1:5")], ["alpha/2.mp3"])
        self.assertEqual(c.list("album"), [{"album": "First Light"}, {"album": "Second Sun"}])
        self.assertEqual(c.list("title", "artist", "Beta"), [{"title": "It's Opening Again"}])
        with self.assertRaises(mpd.CommandError) as raised:
            c.find("genre", "x")
        self.assertIn("[2@0] {find}", str(raised.exception))
        by_title = c.find("(Artist contains 'a')", "sort", "Title")
        self.assertEqual([s["title"] for s in by_title], ["Closing", "It's Opening Again", "Opening"])
        by_track = c.search("any", "", "sort", "-Track", "window", "0:2")
        self.assertEqual([s["file"] for s in by_track], ["alpha/2.mp3", "alpha/1.mp3"])
        with self.assertRaises(mpd.CommandError):
            c.find("any", "x", "sort", "Genre")
        c.findadd("album", "First Light")
        self.assertEqual([s["file"] for s in c.playlistinfo()], ["alpha/1.mp3", "alpha/2.mp3"])
        self.assertEqual(d.mpc("search", "artist", "beta").stdout, "beta/1.mp3\n")
        # Browsing takes the tags from the index, the whole tree at once too.
        tagged = {s["file"]: s for s in c.listallinfo() if "file" in s}
        self.assertEqual(tagged["alpha/2.mp3"]["title"], "Closing")
        self.assertNotIn("title", tagged["untagged.wav"])
        self.assertEqual(c.lsinfo("beta")[0]["album"], "Second Sun")
        self.assertEqual([e.get("directory") for e in c.listall()][:1], ["alpha"])
        c.save("light")
        self.assertEqual([s.get("title") for s in c.listplaylistinfo("light")], ["Opening", "Closing"])
        self.assertEqual(c.listplaylist("light"), ["alpha/1.mp3", "alpha/2.mp3"])
        stats = c.stats()
        self.assertEqual((stats["artists"], stats["albums"]), ("2", "2"))
        c.close()
        self.assertEqual(d.terminate(), 0)
        self.assertIn("velmar-play: tag index: 4 songs, 4 read", d.errors)

        first_run = list(d.errors)
        # Started again: the kept index answers before the walk has ended,
        # and the walk reads none of the unchanged files.
        d.start()
        c = d.client()
        self.assertEqual(c.stats()["songs"], "4")
        self.assertEqual([s["file"] for s in c.find("artist", "Beta")], ["beta/1.mp3"])
        c.update()
        wait_for_index(c, 4)
        c.close()
        self.assertEqual(d.terminate(), 0)
        self.assertIn("velmar-play: tag index: 4 songs, 0 read", d.errors)
        self.assertNotIn("velmar-play: tag index: 4 songs, 4 read", d.errors[len(first_run):])


if __name__ == "__main__":
    unittest.main()
