"""Bad input on one connection never stops the server serving the others."""

import socket
import unittest

from devserver.tests.helpers import GatewayClient, ServerTest

COMMANDS = ["LANG", "LOGIN", "ROSTER", "READY", "PING", "QUIT", "MSG", "ACK", "READ",
            "TYPING", "BUZZ", "HIST", "HISTDEL", "STATUS", "INFO", "CADD", "CDEL", "CMOVE",
            "CALIAS", "GROUPADD", "GROUPREN", "GROUPDEL", "LISTSET", "AUTHREQ", "AUTHREPLY",
            "PROFILE", "SETTINGS", "PASSWD", "AVATAR", "AVATARSET", "SEARCH", "RANDOM",
            "REPORT", "CCHAT", "LINKS", "BANNERS", "BSHOWN", "REGCAPTCHA", "REGISTER"]


class BadInputTest(ServerTest):
    def assert_still_serving(self, *clients):
        for c in clients:
            tag = c.request("PING")
            self.assertEqual(c.expect("PONG", tag), ["PONG", tag])
        fresh = self.signed_in("1002", "boris1")
        self.assertEqual(fresh.call("INFO", "1001")[0][0], "OK")

    def test_garbage_lines(self):
        demo = self.signed_in()
        junk = [b"\x00\x01\x02\xff\xfe\n", b"\n\n\r\n", b"\t\t\t\n", b"lowercase\tt1\n",
                b"MSG\n", b"MSG\tt\n", b"MSG\txyz\t\t\t\n", b"\xd0\n", b"HIST\tt9\t-5\t-1\t-99\n",
                b"OK\tt1\n", b"ERR\tt1\t500\n", b"\\\\\\\n", ("\u2603" * 3000).encode() + b"\n"]
        for raw in junk:
            demo.send_raw(raw)
        self.assert_still_serving(demo)

    def test_every_command_with_missing_or_odd_fields(self):
        demo = self.signed_in()
        shapes = [[], ["-1"], ["abc", "\\q"], ["99999999999999999999", "", "", "", "", ""],
                  ["1000"] * 12]
        for command in COMMANDS:
            if command == "QUIT":
                continue
            for args in shapes:
                with self.subTest(command=command, args=args):
                    tag = demo.request(command, *args)
                    if command in ("LANG", "ACK", "READ", "TYPING", "BSHOWN"):
                        continue
                    if command == "PING":
                        self.assertEqual(demo.expect("PONG", tag)[1], tag)
                        continue
                    answer, _ = demo.answer(tag)
                    self.assertIn(answer[0], ("OK", "ERR"))
                    if answer[0] == "ERR":
                        self.assertNotEqual(answer[2], "500", answer)
        self.assert_still_serving(demo)

    def test_unknown_tagged_command_gets_400_and_untagged_gets_nothing(self):
        demo = self.signed_in()
        demo.send("FROBNICATE", "0", "x")
        tag = demo.request("FROBNICATE", "x")
        self.assertEqual(demo.answer(tag)[0][:3], ["ERR", tag, "400"])
        self.assertEqual(demo.backlog, [])

    def test_a_line_in_pieces_is_read_once(self):
        demo = self.signed_in()
        for piece in (b"PI", b"NG", b"\tt9", b"9\r", b"\nPING\tt100\nPI"):
            demo.send_raw(piece)
        self.assertEqual(demo.read_line(), ["PONG", "t99"])
        self.assertEqual(demo.read_line(), ["PONG", "t100"])
        demo.send_raw(b"NG\tt101\n")
        self.assertEqual(demo.read_line(), ["PONG", "t101"])

    def test_an_endless_line_is_thrown_away(self):
        demo = self.signed_in()
        demo.send_raw(b"MSG\tt50\t1002\t" + b"x" * 300000)
        demo.send_raw(b"\nPING\tt51\n")
        self.assertEqual(demo.expect("PONG"), ["PONG", "t51"])
        self.assertTrue(demo.nothing_more("OK"))
        self.assert_still_serving(demo)

    def test_half_lines_and_abrupt_ends(self):
        for tail in (b"LOGIN\tt1\t1000\tde", b"", b"\xff\xff"):
            s = socket.create_connection(("127.0.0.1", self.server.ports["tcp"]), timeout=5)
            s.sendall(tail)
            # Reset instead of a clean close.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            s.close()
        self.assert_still_serving()

    def test_a_client_that_never_reads_is_cut_off_alone(self):
        deaf = self.signed_in()
        deaf.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        deaf_id = self.ctl.must("sessions", uin=1000)["sessions"][0]["session"]
        boris = self.signed_in("1002", "boris1")
        text = "ы" * 7000
        cut = False
        for i in range(1200):
            tag = boris.request("MSG", "1000", text)
            ok, _ = boris.answer(tag)
            self.assertEqual(ok[0], "OK")
            if i % 50 == 49 and not self.ctl.must("sessions", session=deaf_id)["sessions"]:
                cut = True
                break
        self.assertTrue(cut, "the server kept buffering for a client that does not read")
        self.assert_still_serving(boris)

    def test_a_gateway_client_that_never_polls_is_cut_off_alone(self):
        g = GatewayClient(self.server)
        g.open()
        g.send("LOGIN", "t1", "1000", "demo", "online", "Zorvi/1.7.1/171/x/en", "")
        g.send("READY", "t2")
        boris = self.signed_in("1002", "boris1")
        text = "ы" * 7000
        for _ in range(400):
            ok, _ = boris.call("MSG", "1000", text)
            self.assertEqual(ok[0], "OK")
        self.assertEqual(self.ctl.must("sessions", uin=1000)["sessions"], [])
        self.assertEqual(g.poll()[0], 404)
        self.assert_still_serving(boris)

    def test_bad_http_requests(self):
        port = self.server.ports["http"]
        for raw in (b"garbage\r\n\r\n", b"\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03" * 10,
                    b"GET / HTTP/1.0\r\n" + b"X-Long: " + b"a" * 100000 + b"\r\n\r\n",
                    b"POST /api/send?sid=x HTTP/1.0\r\nContent-Length: -4\r\n\r\n",
                    b"POST /api/open HTTP/1.0\r\nContent-Length: 100\r\n\r\nshort"):
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            try:
                s.sendall(raw)
                s.shutdown(socket.SHUT_WR)
                while s.recv(65536):
                    pass
            except OSError:
                pass
            s.close()
        self.assertEqual(self.server.http("GET", "/download/version.txt")[0], 200)
        self.assert_still_serving()


if __name__ == "__main__":
    unittest.main()
