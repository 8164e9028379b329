"""The python3-mpd client library and raw sockets against the daemon: idle,
command lists, the error replies, several clients at once, the paths that
are refused, the Unix socket and the password."""

import os
import subprocess
import unittest

import mpd

from serve_harness import Daemon, ask, raw_connect, read_reply, socket_mode, wait_until, write_wav


def make_music(root):
    music = os.path.join(root, "music")
    write_wav(os.path.join(music, "album", "01-first.wav"), 4410)
    write_wav(os.path.join(music, "album", "02-second.wav"), 4410, seed=3)
    write_wav(os.path.join(music, 'with "quotes" and \\ space.wav'), 4410, seed=4)
    outside = os.path.join(root, "outside")
    write_wav(os.path.join(outside, "secret.wav"), 4410, seed=7)
    os.symlink(outside, os.path.join(music, "link-out"))
    os.symlink(os.path.join(outside, "secret.wav"), os.path.join(music, "link-file.wav"))
    os.symlink(os.path.join(music, "album", "01-first.wav"), os.path.join(music, "link-in.wav"))
    return music, outside


class ClientsAgainstTheDaemon(unittest.TestCase):
    def setUp(self):
        self.daemon = Daemon(music="", device="File capture (unpaced)")
        self.music, self.outside = make_music(self.daemon.root)
        self.daemon.command[self.daemon.command.index("--music-dir") + 1] = self.music
        self.daemon.start()

    def tearDown(self):
        self.daemon.close()

    def test_greeting_and_replies_are_exact(self):
        sock, greeting = raw_connect(self.daemon.port)
        self.assertEqual(greeting, b"OK MPD 0.23.0\n")
        self.assertEqual(ask(sock, "ping"), "OK\n")
        self.assertEqual(ask(sock, "command_list_ok_begin\nping\nping\ncommand_list_end"), "list_OK\nlist_OK\nOK\n")
        self.assertEqual(ask(sock, "command_list_begin\nping\nping\ncommand_list_end"), "OK\n")
        self.assertEqual(ask(sock, "outputs").splitlines()[1], "outputname: File capture (unpaced)")
        self.assertIn("command: status\n", ask(sock, "commands"))
        # The readers the player has: its own and the plug-ins beside it.
        decoders = ask(sock, "decoders")
        for suffix in ("wav", "mp3", "cue", "flac", "dsf", "dff"):
            self.assertIn(f"suffix: {suffix}\n", decoders)
        self.assertEqual(ask(sock, "close"), "")
        sock.close()

    def test_errors_name_the_code_the_list_place_and_the_command(self):
        sock, _ = raw_connect(self.daemon.port)
        ask(sock, 'add "album"')
        cases = [
            ("frobnicate", 'ACK [5@0] {} unknown command "frobnicate"'),
            ("setvol 50", "ACK [52@0] {setvol} "),
            ("consume 1", "ACK [2@0] {consume} "),
            ("play 99", "ACK [2@0] {play} Bad song index"),
            ("play x", "ACK [2@0] {play} Integer expected: x"),
            ("deleteid 999", "ACK [50@0] {deleteid} No such song"),
            ("deleteid 4294967296", "ACK [2@0] {deleteid} Integer expected: 4294967296"),
            ("moveid 999 0", "ACK [50@0] {moveid} No such song"),
            ("moveid -1 0", "ACK [2@0] {moveid} Integer expected: -1"),
            ("playlistid x", "ACK [2@0] {playlistid} Integer expected: x"),
            ("playlistid 999", "ACK [50@0] {playlistid} No such song"),
            ("random 2", "ACK [2@0] {random} "),
            ("status now", 'ACK [2@0] {status} wrong number of arguments for "status"'),
            ("single 1", "ACK [2@0] {single} "),
            ("seekcur +5", "ACK [55@0] {seekcur} "),
            ('add "unclosed', "ACK [5@0] {} missing closing"),
            ("command_list_end", "ACK [1@0] {command_list_end} "),
            ("load nothing-here", "ACK [50@0] {load} "),
            ("save ../escape", "ACK [2@0] {save} Bad playlist name"),
            ("idle nonsense", "ACK [2@0] {idle} "),
            ("command_list_begin\nping\nplay 99\nping\ncommand_list_end", "ACK [2@1] {play} Bad song index"),
            ("command_list_ok_begin\nping\nfrobnicate\ncommand_list_end", 'list_OK\nACK [5@1] {} unknown command'),
        ]
        for request, reply in cases:
            with self.subTest(request=request):
                self.assertTrue(ask(sock, request).startswith(reply), ask(sock, "ping"))
        # The connection is still served after every error.
        self.assertEqual(ask(sock, "ping"), "OK\n")
        sock.close()

    def test_quoted_names_and_ids(self):
        c = self.daemon.client()
        name = 'with "quotes" and \\ space.wav'
        song = c.addid(name)
        self.assertEqual(c.playlistid(song)[0]["file"], name)
        ids = [c.addid("album/01-first.wav"), c.addid("album/02-second.wav")]
        self.assertEqual(len(set([song] + ids)), 3)
        c.moveid(song, 2)
        self.assertEqual([s["id"] for s in c.playlistinfo()], ids + [song])
        self.assertEqual([s["pos"] for s in c.playlistinfo()], ["0", "1", "2"])
        # The current song moves with its entry; on the last place only a
        # repeated list has a next song.
        status = c.status()
        self.assertEqual(status["song"], "2")
        self.assertNotIn("nextsong", status)
        c.repeat(1)
        status = c.status()
        self.assertEqual((status.get("nextsong"), status.get("nextsongid")), ("0", ids[0]))
        c.single(1)
        self.assertEqual(c.status().get("nextsong"), "2")
        c.single(0)
        c.repeat(0)
        version = c.status()["playlist"]
        c.deleteid(ids[0])
        changed = c.plchangesposid(version)
        self.assertEqual([(s["cpos"], s["id"]) for s in changed], [("0", ids[1]), ("1", song)])
        self.assertEqual(c.plchanges(c.status()["playlist"]), [])
        self.assertEqual(len(c.plchanges(0)), 2)
        # A place given to addid; a range to playlistinfo, shuffle and delete.
        first = c.addid("album/01-first.wav", 0)
        self.assertEqual(c.playlistinfo(0)[0]["id"], first)
        self.assertEqual([s["pos"] for s in c.playlistinfo("1:3")], ["1", "2"])
        before = sorted(s["id"] for s in c.playlistinfo())
        c.shuffle()
        self.assertEqual(sorted(s["id"] for s in c.playlistinfo()), before)
        c.delete((0, 2))
        self.assertEqual(c.status()["playlistlength"], "1")
        # A stored list loaded in part, at a place.
        c.clear()
        c.add("album")
        c.save("both")
        c.clear()
        c.add(name)
        c.load("both", "1:", 0)
        self.assertEqual([s["file"] for s in c.playlistinfo()], ["album/02-second.wav", name])
        c.close()

    def test_idle_reports_changes_to_the_clients_that_wait(self):
        waiter, _ = raw_connect(self.daemon.port)
        actor = self.daemon.client()
        # Events are kept for a client until an idle reports them, so the
        # order in which the two connections are served does not matter.
        waiter.sendall(b"idle playlist\n")
        actor.add("album/01-first.wav")
        self.assertEqual(read_reply(waiter), "changed: playlist\nOK\n")

        # Waiting on the mixer only: an option change does not end the wait,
        # noidle ends it with nothing, and the change waits for an idle that asks.
        waiter.sendall(b"idle mixer\n")
        actor.random(1)
        self.assertEqual(ask(waiter, "noidle"), "OK\n")
        self.assertEqual(ask(waiter, "idle options"), "changed: options\nOK\n")

        waiter.sendall(b"idle player\n")
        actor.play()
        self.assertEqual(read_reply(waiter), "changed: player\nOK\n")
        # Anything but noidle during idle ends the connection.
        waiter.sendall(b"idle mixer\n")
        self.assertEqual(ask(waiter, "status"), "")
        waiter.close()
        # The track is short and the device unpaced: its end comes as an event too.
        wait_until(actor, lambda s: s["state"] == "stop")
        actor.close()

    def test_a_track_that_cannot_be_played_shows_as_the_error_until_cleared(self):
        c = self.daemon.client()
        vanishing = os.path.join(self.music, "vanishing.wav")
        write_wav(vanishing, 4410, seed=9)
        c.add("vanishing.wav")
        os.remove(vanishing)
        c.play()
        status = wait_until(c, lambda s: "error" in s)
        self.assertIn("vanishing.wav", status["error"])
        c.clearerror()
        self.assertNotIn("error", c.status())
        c.close()

    def test_command_lists_run_in_order_and_stop_at_the_first_error(self):
        c = self.daemon.client()
        c.command_list_ok_begin()
        c.add("album")
        c.status()
        c.playlistinfo()
        added, status, songs = c.command_list_end()
        self.assertEqual(status["playlistlength"], "2")
        self.assertEqual([s["file"] for s in songs], ["album/01-first.wav", "album/02-second.wav"])

        c.command_list_ok_begin()
        c.delete(0)
        c.delete(5)
        c.clear()
        with self.assertRaises(mpd.CommandError) as raised:
            c.command_list_end()
        self.assertIn("[2@1] {delete}", str(raised.exception))
        # The first delete ran, the clear after the error did not.
        self.assertEqual(c.status()["playlistlength"], "1")
        c.close()

    def test_a_command_list_past_its_bound_ends_the_connection(self):
        sock, _ = raw_connect(self.daemon.port)
        reply = ask(sock, "command_list_begin\n" + "ping\n" * 5000 + "command_list_end")
        self.assertTrue(reply.startswith("ACK [2@0] {command_list_end} command list too long"), reply)
        self.assertEqual(sock.recv(10), b"")
        sock.close()

    def test_several_clients_see_the_same_state(self):
        waiters = [raw_connect(self.daemon.port)[0] for _ in range(6)]
        for w in waiters:
            w.sendall(b"idle options playlist\n")
        actor = self.daemon.client()
        actor.command_list_ok_begin()
        actor.repeat(1)
        actor.add("album")
        actor.command_list_end()
        for w in waiters:
            reply = read_reply(w)
            # Both changes, in one reply or in two.
            if reply.count("changed:") == 1:
                reply += ask(w, "idle options playlist")
            self.assertEqual(sorted(l for l in reply.splitlines() if l.startswith("changed:")),
                             ["changed: options", "changed: playlist"])
            status = ask(w, "status")
            self.assertIn("repeat: 1\n", status)
            self.assertIn("playlistlength: 2\n", status)
            w.close()
        actor.close()

    def test_paths_outside_the_music_folder_are_refused(self):
        c = self.daemon.client()
        secret = os.path.join(self.outside, "secret.wav")
        refused = [
            ("add", "../outside/secret.wav"),
            ("add", "album/../../outside/secret.wav"),
            ("add", secret),
            ("add", "link-out/secret.wav"),
            ("add", "link-file.wav"),
            ("add", "file://" + secret),
            ("addid", "link-file.wav"),
            ("lsinfo", ".."),
            ("lsinfo", "link-out"),
            ("listall", "/"),
            ("listfiles", "../outside"),
        ]
        for command, path in refused:
            with self.subTest(command=command, path=path):
                with self.assertRaises(mpd.CommandError) as raised:
                    getattr(c, command)(path)
                self.assertIn("[4@0]", str(raised.exception))
        self.assertEqual(c.status()["playlistlength"], "0")
        # Links that stay inside are served; links out are not even listed.
        c.add("link-in.wav")
        names = [e.get("file", e.get("directory")) for e in c.lsinfo()]
        self.assertNotIn("link-out", names)
        self.assertNotIn("link-file.wav", names)
        self.assertIn("link-in.wav", names)
        self.assertNotIn("secret.wav", str(c.listall()))
        self.assertEqual(c.urlhandlers(), [])
        c.close()

    def test_the_unix_socket_is_owner_only_and_takes_local_files(self):
        self.assertEqual(socket_mode(self.daemon.socket_path), 0o600)
        self.assertEqual(socket_mode(os.path.dirname(self.daemon.socket_path)), 0o700)
        local = self.daemon.client(local=True)
        self.assertEqual(local.urlhandlers(), ["file://"])
        secret = os.path.join(self.outside, "secret.wav")
        local.add("file://" + secret)
        self.assertEqual(local.playlistinfo()[0]["file"], "file://" + secret)
        # A folder named by file:// too, with what lies in it.
        local.add("file://" + self.outside)
        self.assertEqual([s["file"] for s in local.playlistinfo()], ["file://" + secret] * 2)
        with self.assertRaises(mpd.CommandError):
            local.add("../outside/secret.wav")
        local.close()


class ClientTimeout(unittest.TestCase):
    def test_a_silent_client_is_closed_and_one_in_idle_is_not(self):
        daemon = Daemon(music=None, device="File capture (unpaced)")
        try:
            config = os.path.join(daemon.env["XDG_CONFIG_HOME"], "VELMAR", "VELMAR Audio Player")
            os.makedirs(config)
            with open(os.path.join(config, "config.ini"), "w") as f:
                f.write("[Serve]\nClientTimeout=1\n")
            daemon.start()
            waiting, _ = raw_connect(daemon.port)
            waiting.sendall(b"idle mixer\n")
            silent, _ = raw_connect(daemon.port)
            # The silent one is closed once its second has passed...
            self.assertEqual(silent.recv(64), b"")
            silent.close()
            # ...while the one that waits in idle, as old by now, is still served.
            self.assertEqual(ask(waiting, "noidle"), "OK\n")
            self.assertEqual(ask(waiting, "ping"), "OK\n")
            waiting.close()
        finally:
            daemon.close()

    def test_a_time_out_out_of_bounds_is_refused_with_a_warning(self):
        daemon = Daemon(music=None, device="File capture (unpaced)")
        try:
            config = os.path.join(daemon.env["XDG_CONFIG_HOME"], "VELMAR", "VELMAR Audio Player")
            os.makedirs(config)
            with open(os.path.join(config, "config.ini"), "w") as f:
                f.write("[Serve]\nClientTimeout=0\n")
            daemon.start()
            self.assertIn("velmar-play: ClientTimeout=0 in [Serve] is not 1 to 3600 seconds; using 60", daemon.errors)
        finally:
            daemon.close()


class Password(unittest.TestCase):
    def test_tcp_clients_need_the_password_and_other_addresses_need_one(self):
        daemon = Daemon(music=None, device="File capture (unpaced)", listen="0.0.0.0:0")
        try:
            run = subprocess.run(daemon.command, env=daemon.env, capture_output=True, text=True, timeout=120)
            self.assertEqual(run.returncode, 2)
            self.assertIn("needs a password", run.stderr)
        finally:
            daemon.close()

        daemon = Daemon(music=None, device="File capture (unpaced)")
        try:
            secret_file = os.path.join(daemon.root, "password")
            with open(secret_file, "w") as f:
                f.write("open sesame\n")
            daemon.command += ["--password-file", secret_file]
            daemon.start()
            sock, _ = raw_connect(daemon.port)
            self.assertTrue(ask(sock, "status").startswith('ACK [4@0] {status} you don\'t have permission'))
            self.assertTrue(ask(sock, "password wrong").startswith("ACK [3@0] {password} incorrect password"))
            self.assertEqual(ask(sock, "ping"), "OK\n")
            self.assertIn("command: status\n", ask(sock, "notcommands"))
            self.assertNotIn("command: status\n", ask(sock, "commands"))
            self.assertEqual(ask(sock, 'password "open sesame"'), "OK\n")
            self.assertEqual(ask(sock, "notcommands"), "OK\n")
            self.assertIn("command: status\n", ask(sock, "commands"))
            self.assertIn("state: stop\n", ask(sock, "status"))
            sock.close()
            # The owner-only socket needs none.
            local = daemon.client(local=True)
            self.assertEqual(local.status()["state"], "stop")
            local.close()
        finally:
            daemon.close()


if __name__ == "__main__":
    unittest.main()
