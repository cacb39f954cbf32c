"""The HTTP gateway carries the same sessions as TCP; the HTTP side also serves files."""

import os
import shutil
import socket
import tempfile
import threading
import unittest

from devserver.tests.helpers import CLIENT_ID, GatewayClient, ServerTest


class GatewayTest(ServerTest):
    server_args = ("--poll-timeout", "10")

    def gateway_sign_in(self, login="1000", password="demo"):
        g = GatewayClient(self.server)
        self.assertEqual(g.open(), 200)
        self.assertEqual(g.expect("HELLO")[0], "HELLO")
        g.send("LANG", "0", "en")
        tag = g.request("LOGIN", login, password, "online", CLIENT_ID, "")
        self.assertEqual(g.expect("OK", tag)[2], login)
        g.expect("OK", g.request("ROSTER"))
        g.expect("OK", g.request("READY"))
        return g

    def test_open_reply_has_the_sid_and_the_numbered_greeting(self):
        status, body = self.server.http("POST", "/api/open", b"")
        self.assertEqual(status, 200)
        lines = body.decode().split("\n")
        self.assertTrue(lines[0].startswith("SID\t"))
        self.assertGreater(len(lines[0]), 4)
        self.assertLessEqual(len(lines[0]) - 4, 60)
        self.assertTrue(lines[1].startswith("1\tHELLO\t"))

    def test_chat_between_gateway_and_tcp(self):
        g = self.gateway_sign_in()
        boris = self.signed_in("1002", "boris1")
        tag = g.request("MSG", "1002", "через шлюз\tс табом")
        ok = g.expect("OK", tag)
        msg = boris.expect("MSG")
        self.assertEqual(msg[1:3] + msg[5:], [ok[2], "1000", "через шлюз\tс табом"])
        boris.send("ACK", "0", ok[2])
        self.assertEqual(g.expect("DELIVERED"), ["DELIVERED", ok[2]])
        sent, _ = boris.call("MSG", "1000", "ответ")
        self.assertEqual(g.expect("MSG")[1:3], [sent[2], "1002"])

    def test_lines_repeat_until_acknowledged(self):
        g = GatewayClient(self.server)
        g.open()
        g.send("LANG", "0", "en")
        g.send("PING", "t7")
        first_ack = g.ack
        _, lines = g.poll()
        self.assertEqual(lines, [["PONG", "t7"]])
        # A poll that acknowledges less gets the same numbered lines again.
        status, body = self.server.http(
            "GET", "/api/poll?sid=%s&ack=%d" % (g.sid, first_ack))
        self.assertEqual(body.decode(), "%d\tPONG\tt7\n" % g.ack)
        g.send("PING", "t8")
        _, lines = g.poll()
        self.assertEqual(lines, [["PONG", "t8"]])

    def test_a_waiting_poll_returns_as_soon_as_a_line_comes(self):
        g = self.gateway_sign_in()
        boris = self.signed_in("1002", "boris1")
        g.poll()                       # take the status lines of Boris signing in
        result = {}

        def poll():
            result["answer"] = g.poll()

        t = threading.Thread(target=poll)
        t.start()
        boris.call("MSG", "1000", "wake up, poll")
        t.join(15)
        self.assertFalse(t.is_alive())
        status, lines = result["answer"]
        self.assertEqual(status, 200)
        self.assertEqual([l[5] for l in lines if l[0] == "MSG"], ["wake up, poll"])

    def test_unknown_session_is_404(self):
        for method in ("poll?sid=nope&ack=0", "send?sid=nope", "close?sid=nope", "poll?ack=1"):
            with self.subTest(method=method):
                status, _ = self.server.http("POST", "/api/" + method, b"PING\tt1\n")
                self.assertEqual(status, 404)

    def test_close_ends_the_session(self):
        boris = self.signed_in("1002", "boris1")
        g = self.gateway_sign_in()
        boris.expect("STATUS", where=lambda f: f[1:3] == ["1000", "online"])
        self.assertEqual(g.close(), 200)
        self.assertEqual(boris.expect("STATUS", where=lambda f: f[1] == "1000")[2], "offline")
        self.assertEqual(g.poll()[0], 404)
        self.assertEqual(g.send("PING", "t1"), 404)

    def test_server_bye_is_delivered_before_the_session_goes(self):
        g = self.gateway_sign_in()
        self.ctl.must("bye", uin=1000, reason="kicked")
        self.assertEqual(g.expect("BYE"), ["BYE", "kicked"])
        self.assertEqual(g.poll()[0], 404)

    def test_reconnect_through_the_gateway_after_losing_tcp(self):
        boris = self.signed_in("1002", "boris1")
        demo = self.signed_in()
        self.ctl.must("drop", uin=1000)
        with self.assertRaises(EOFError):
            while True:
                demo.read_line()
        boris.expect("STATUS", where=lambda f: f[1:3] == ["1000", "offline"])
        ok, _ = boris.call("MSG", "1000", "пока тебя не было")
        g = self.gateway_sign_in()
        msg = g.expect("MSG")
        self.assertEqual((msg[1], msg[5]), (ok[2], "пока тебя не было"))
        self.assertIn("o", msg[4])
        g.send("ACK", "0", msg[1])
        self.assertEqual(boris.expect("DELIVERED"), ["DELIVERED", ok[2]])
        kinds = {s["transport"] for s in self.ctl.must("sessions", uin=1000, all=True)["sessions"]}
        self.assertEqual(kinds, {"tcp", "http"})

    def test_gateway_faults_are_used_up(self):
        g = self.gateway_sign_in()
        self.ctl.must("gateway", status=429, method="poll", count=1)
        self.assertEqual(g.poll()[0], 429)
        self.ctl.must("gateway", status=404, method="send", count=1)
        self.assertEqual(g.send("PING", "t50"), 404)
        self.assertEqual(g.send("PING", "t51"), 200)
        self.assertEqual(g.expect("PONG"), ["PONG", "t51"])
        self.ctl.must("gateway", status=503, method="open", count=1)
        self.assertEqual(GatewayClient(self.server).open(), 503)
        self.assertEqual(GatewayClient(self.server).open(), 200)


class GatewayTimeoutsTest(ServerTest):
    server_args = ("--poll-timeout", "0.2", "--gateway-idle", "0.5")

    def test_an_idle_poll_answers_empty(self):
        g = GatewayClient(self.server)
        g.open()
        status, lines = g.poll()
        self.assertEqual((status, lines), (200, []))

    def test_a_client_that_stops_polling_is_signed_out(self):
        boris = self.signed_in("1002", "boris1")
        g = GatewayClient(self.server)
        g.open()
        g.send("LOGIN", "t1", "1000", "demo", "online", CLIENT_ID, "")
        g.send("READY", "t2")
        boris.expect("STATUS", where=lambda f: f[1:3] == ["1000", "online"])
        st = boris.expect("STATUS", where=lambda f: f[1] == "1000", timeout=10)
        self.assertEqual(st[2], "offline")


class FilesTest(ServerTest):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        with open(os.path.join(cls.folder, "version.txt"), "w") as f:
            f.write("172 1.7.2 /download/Zorvi-Setup-1.7.2.exe 70000\n")
        cls.installer = b"MZ" + os.urandom(70000 - 2)
        with open(os.path.join(cls.folder, "Zorvi-Setup-1.7.2.exe"), "wb") as f:
            f.write(cls.installer)
        cls.server_args = ("--files", cls.folder)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.folder)

    def test_version_file_and_installer(self):
        status, body = self.server.http("GET", "/download/version.txt")
        self.assertEqual((status, body.split()[0]), (200, b"172"))
        status, body = self.server.http("GET", "/download/Zorvi-Setup-1.7.2.exe")
        self.assertEqual((status, body), (200, self.installer))

    def test_a_proxy_style_request_and_the_content_length(self):
        s = socket.create_connection(("127.0.0.1", self.server.ports["http"]), timeout=5)
        s.sendall(b"GET http://update.example:%d/download/version.txt HTTP/1.0\r\n"
                  b"Host: update.example\r\nConnection: close\r\n\r\n" % self.server.ports["http"])
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        s.close()
        head, _, body = data.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.0 200"))
        self.assertIn(b"Content-Length: %d" % len(body), head)
        self.assertTrue(body.startswith(b"172 1.7.2"))

    def test_missing_and_outside_files_are_404(self):
        for path in ("/download/nothing.txt", "/download/../" + os.path.basename(__file__),
                     "/download/%2e%2e/%2e%2e/etc/passwd", "/api"):
            with self.subTest(path=path):
                self.assertEqual(self.server.http("GET", path)[0], 404)


class DefaultFilesTest(ServerTest):
    def test_shipped_version_file_announces_this_build(self):
        status, body = self.server.http("GET", "/download/version.txt")
        self.assertEqual(status, 200)
        tokens = body.split()
        self.assertEqual(tokens[:2], [b"171", b"1.7.1"])
        self.assertGreaterEqual(len(tokens), 3)


if __name__ == "__main__":
    unittest.main()
