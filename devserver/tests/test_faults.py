"""Faults switched on through the control socket or the command line, and the record
of what each session sent."""

import json
import time
import unittest

import threading

from devserver.tests.helpers import CLIENT_ID, WAIT, GatewayClient, Server, ServerTest


class ControlFaultsTest(ServerTest):
    def test_refused_connections_are_closed_before_the_greeting(self):
        self.ctl.must("fault", refuse=1)
        first = self.client()
        with self.assertRaises((EOFError, ConnectionError)):
            first.read_line()
        self.assertEqual(self.client().expect("HELLO")[0], "HELLO")
        self.ctl.must("fault", refuse=True)
        for _ in range(2):
            with self.assertRaises((EOFError, ConnectionError)):
                self.client().read_line()
        self.ctl.must("fault", refuse=False)
        self.assertEqual(self.client().expect("HELLO")[0], "HELLO")

    def test_close_after_the_nth_line_answered_or_not(self):
        cases = [(True, True), (False, False)]
        for answer, gets_ok in cases:
            with self.subTest(answer=answer):
                self.ctl.must("close_after", n=2, answer=answer, count=1)
                c = self.client()
                c.expect("HELLO")
                c.send("LANG", "0", "en")
                c.request("LOGIN", "1000", "demo", "online", CLIENT_ID, "")
                lines = []
                with self.assertRaises((EOFError, ConnectionError)):
                    while True:
                        lines.append(c.read_line()[0])
                self.assertEqual("OK" in lines, gets_ok)
        # Used up: the next connection works.
        self.signed_in()

    def test_a_command_answered_with_a_chosen_error(self):
        demo = self.signed_in()
        self.ctl.must("err", command="MSG", code=403, text="Запрещено", count=1)
        tag = demo.request("MSG", "1002", "first")
        self.assertEqual(demo.answer(tag)[0], ["ERR", tag, "403", "Запрещено"])
        self.assertEqual(demo.call("MSG", "1002", "second")[0][0], "OK")
        # Limited to one account, and lasting until cleared.
        self.ctl.must("err", command="PING", code=500, uin=1002)
        boris = self.signed_in("1002", "boris1")
        tag = boris.request("PING")
        self.assertEqual(boris.expect("ERR", tag)[2], "500")
        tag = demo.request("PING")
        self.assertEqual(demo.expect("PONG"), ["PONG", tag])
        self.ctl.must("err", command="PING", code=0)
        tag = boris.request("PING")
        self.assertEqual(boris.expect("PONG"), ["PONG", tag])

    def test_a_delayed_command_holds_only_its_own_session(self):
        self.ctl.must("delay", ms=1500, command="LOGIN", count=1)
        slow = self.client()
        slow.expect("HELLO")
        login = slow.request("LOGIN", "1000", "demo", "online", CLIENT_ID, "")
        self.ctl.must("wait", command="LOGIN")
        quick = self.signed_in("1002", "boris1")
        self.assertEqual(self.ctl.must("sessions", uin=1000)["sessions"], [])
        self.assertEqual(slow.answer(login)[0][0], "OK")
        # Lines behind the held one keep their order.
        self.ctl.must("delay", ms=300, command="PING", count=1)
        a = quick.request("PING")
        b = quick.request("ROSTER")
        first = quick.read_line()
        self.assertEqual(first, ["PONG", a])
        self.assertEqual(quick.answer(b)[0][0], "OK")

    def test_inject_sends_a_raw_line(self):
        demo = self.signed_in()
        boris = self.signed_in("1002", "boris1")
        answer = self.ctl.must("inject", uin=1000, line="NOTICE\tСервер\\nперезагрузится")
        self.assertEqual(len(answer["sessions"]), 1)
        self.assertEqual(demo.expect("NOTICE"), ["NOTICE", "Сервер\nперезагрузится"])
        self.ctl.must("inject", session=answer["sessions"][0], fields=["MOTD", "a\tb"])
        self.assertEqual(demo.expect("MOTD"), ["MOTD", "a\tb"])
        self.assertTrue(boris.nothing_more("NOTICE"))

    def test_received_lines_with_times_survive_the_session(self):
        before = time.time()
        demo = self.signed_in()
        demo.call("MSG", "1002", "записано")
        demo.send("QUIT", "0")
        self.ctl.must("wait", uin=1000, command="QUIT")
        lines = self.ctl.must("received", uin=1000)["lines"]
        commands = [l["line"].split("\t")[0] for l in lines]
        self.assertEqual(commands, ["LANG", "LOGIN", "ROSTER", "READY", "MSG", "QUIT"])
        self.assertEqual(lines[4]["line"], "MSG\tt4\t1002\tзаписано")
        times = [l["time"] for l in lines]
        self.assertEqual(times, sorted(times))
        self.assertGreaterEqual(times[0], before - 1)
        only = self.ctl.must("received", uin=1000, command="MSG")["lines"]
        self.assertEqual(len(only), 1)
        out = self.ctl.must("sent", uin=1000, command="HELLO")["lines"]
        self.assertEqual(len(out), 1)

    def test_wait_times_out_with_an_error(self):
        answer = self.ctl("wait", uin=1000, command="MSG", timeout=0.2)
        self.assertEqual(answer, {"ok": False, "error": "timeout"})

    def test_bad_control_requests_get_an_error_and_the_socket_stays(self):
        for raw in (b"not json\n", b"[1,2]\n", b'{"cmd":"nosuch"}\n', b'{"cmd":"err"}\n',
                    b'{"cmd":"inject","uin":1000}\n', b'{"cmd":"close_after","n":"x"}\n'):
            with self.subTest(raw=raw):
                self.ctl.sock.sendall(raw)
                answer = json.loads(self.ctl.file.readline())
                self.assertFalse(answer["ok"])
                self.assertTrue(answer["error"])
        self.assertTrue(self.ctl("ping")["ok"])

    def test_reset_clears_every_fault(self):
        self.ctl.must("fault", refuse=True)
        self.ctl.must("err", command="LOGIN", code=505)
        self.ctl.must("close_after", n=1)
        self.ctl.must("delay", ms=5000)
        self.ctl.must("gateway", status=429, count=-1)
        faults = self.ctl.must("reset")["faults"]
        self.assertEqual(faults, {"refuse": 0, "close_after": None, "delays": [], "errors": [],
                                  "gateway": []})
        self.signed_in()

    def test_a_message_from_an_account_without_a_session(self):
        demo = self.signed_in()
        answer = self.ctl.must("message", **{"from": 1004, "to": 1000, "text": "from control"})
        msg = demo.expect("MSG")
        self.assertEqual((msg[1], msg[2], msg[5]), (str(answer["id"]), "1004", "from control"))

    def test_accounts_changed_through_control(self):
        self.ctl.must("account_set", uin=1002, locked="до завтра")
        err, _ = self.client().sign_in("1002", "boris1")
        self.assertEqual(err[2:], ["423", "до завтра"])
        self.ctl.must("account_set", uin=1002, locked=None, password="another1",
                      settings={"buzz": "0"})
        self.assertEqual(self.client().sign_in("1002", "another1")[0][0], "OK")
        demo = self.signed_in()
        self.assertEqual(demo.call("BUZZ", "1002")[0][2], "403")
        account = self.ctl.must("account", uin=1002)["account"]
        self.assertEqual(account["settings"]["buzz"], "0")
        self.assertEqual(account["status"], 0)
        self.assertEqual([c["uin"] for c in account["contacts"]], [1000, 1003])

    def test_wait_for_a_signed_in_session(self):
        self.assertEqual(self.ctl("wait", uin=1000, ready=True, timeout=0.1)["error"], "timeout")
        c = self.client()
        c.sign_in("1000", "demo")
        sessions = self.ctl.must("wait", uin=1000, ready=True)["sessions"]
        self.assertEqual(len(sessions), 1)
        self.assertTrue(sessions[0]["ready"])

    def test_options_change_the_greeting(self):
        self.ctl.must("options", min_build=172, motd="обновитесь")
        hello = self.client().expect("HELLO")
        self.assertEqual(hello[4:], ["172", "обновитесь"])


class CommandLineFaultsTest(unittest.TestCase):
    def with_server(self, *args):
        server = Server(*args)
        self.addCleanup(server.stop)
        return server

    def test_error_refuse_and_close_from_the_command_line(self):
        server = self.with_server("--err", "MSG:429:Слишком часто", "--refuse", "1",
                                  "--close-after", "6")
        first = server.client()
        self.addCleanup(first.close)
        with self.assertRaises((EOFError, ConnectionError)):
            first.read_line()
        c = server.client()
        self.addCleanup(c.close)
        ok, _ = c.sign_in("1000", "demo")         # LANG LOGIN ROSTER READY
        self.assertEqual(ok[0], "OK")
        tag = c.request("MSG", "1002", "x")       # the fifth line
        self.assertEqual(c.answer(tag)[0], ["ERR", tag, "429", "Слишком часто"])
        tag = c.request("PING")                   # the sixth: answered, then closed
        self.assertEqual(c.expect("PONG"), ["PONG", tag])
        with self.assertRaises((EOFError, ConnectionError)):
            c.read_line()

    def test_any_control_command_as_a_start_up_fault(self):
        server = self.with_server("--fault", '{"cmd":"err","command":"LOGIN","code":451,'
                                             '"text":"closed"}', "--gateway-status", "404:poll")
        c = server.client()
        self.addCleanup(c.close)
        err, _ = c.sign_in("1000", "demo")
        self.assertEqual(err[2:], ["451", "closed"])
        self.assertEqual(server.control.must("faults")["faults"]["gateway"][0]["status"], 404)

    def test_help_documents_the_flags_and_the_control_commands(self):
        import subprocess
        import sys
        from devserver.tests.helpers import RUN
        out = subprocess.run([sys.executable, RUN, "--help"], capture_output=True, text=True,
                             timeout=10).stdout
        for word in ("--port", "--http-port", "--control-port", "--accounts", "--files",
                     "--log", "--refuse", "--close-after", "--delay", "--err",
                     "--gateway-status", "--fault", "inject", "received", "close_after",
                     "gateway", "bye"):
            self.assertIn(word, out)


class ShutdownTest(unittest.TestCase):
    def test_shutdown_with_open_connections_is_clean(self):
        server = Server("--poll-timeout", "10")
        busy = server.client()
        busy.sign_in("1000", "demo")
        half = server.client()
        half.send_raw(b"LOGIN\tt1\t10")
        gateway = GatewayClient(server)
        gateway.open()
        waiting = threading.Thread(target=gateway.poll)
        waiting.start()
        server.control.must("wait", direction="out", command="HELLO")
        self.assertTrue(server.control.must("shutdown")["ok"])
        self.assertEqual(server.proc.wait(WAIT), 0)
        server.stop()                      # raises when the server printed a traceback
        waiting.join(WAIT)
        for c in (busy, half):
            with self.assertRaises((EOFError, ConnectionError)):
                while True:
                    c.read_line()
            c.close()


class LogTest(unittest.TestCase):
    def test_every_line_in_and_out_is_logged(self):
        import tempfile
        import os
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "server.log")
        server = Server("--log", path)
        try:
            c = server.client()
            c.sign_in("1000", "demo")
            c.close()
            server.control.must("wait", uin=1000, command="READY")
        finally:
            server.stop()
        with open(path, encoding="utf-8") as f:
            log = f.read()
        os.remove(path)
        os.rmdir(folder)
        self.assertIn("> HELLO\tPellin", log)
        self.assertIn("< LOGIN\tt1\t1000", log)
        self.assertIn("> OK\tt1\t1000\tDemo", log)
        self.assertIn("> CONTACT\tt2\t1001", log)


if __name__ == "__main__":
    unittest.main()
