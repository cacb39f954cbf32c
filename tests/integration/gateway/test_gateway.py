"""zorvi-cli through the devserver's HTTP gateway: sign-in and chat with a
TCP client, Auto mode's fall-back, the gateway answering 429 and 404, and
all of it through a real HTTP proxy (tinyproxy). The clients run with a
driven clock, so the gateway's pauses end when the test moves it."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))

from clitest import (DEMO_UIN, PROXY_PASSWORD, PROXY_USER, Cli, Devserver, Proxy, find_program,  # noqa: E402
                     store_secrets, write_config)

PEER_UIN = "1002"
PEER_PASSWORD = "boris1"


def refused_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class GatewayCase(unittest.TestCase):
    # Short long polls, so that a fault set for the next poll is met soon.
    server_args = ("--poll-timeout", "1")

    def setUp(self):
        self.folders = []
        self.clients = []
        self.proxy = None
        self.server = Devserver(*self.server_args)

    def tearDown(self):
        for client in self.clients:
            client.kill()
        if self.proxy:
            self.proxy.stop()
        self.server.stop()
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def gateway_url(self):
        return "http://127.0.0.1:%d/api/" % self.server.http

    def start(self, login, password, mode, port=None, proxy=False, proxy_type=1):
        folder = tempfile.mkdtemp(prefix="zorvi-gateway-")
        self.folders.append(folder)
        net = {"Host": "127.0.0.1", "Port": port or self.server.tcp, "Mode": mode, "Gateway": self.gateway_url()}
        if proxy:
            net.update({"ProxyType": proxy_type, "ProxyHost": "127.0.0.1", "ProxyPort": self.proxy.port,
                        "ProxyUser": PROXY_USER})
        write_config(folder, {"Net": net, "Main": {"Login": login}})
        if proxy:
            store_secrets(folder, proxy_password=PROXY_PASSWORD)
        client = Cli(folder, password=password)
        self.clients.append(client)
        return client

    def start_proxy(self, program="tinyproxy", kind="http-auth"):
        path = find_program(program)
        if not path:
            self.skipTest("%s is not installed" % program)
        self.proxy = Proxy(kind, path)

    def transports(self, uin):
        answer = self.server.control(cmd="sessions", uin=int(uin))
        return [s["transport"] for s in answer["sessions"] if not s.get("closed")]

    def advance_until(self, client, *prefix):
        """Moves the client's clock in steps until the event comes."""
        for _ in range(40):
            client.advance(500)
            try:
                return client.expect(*prefix, timeout=0.5)
            except AssertionError:
                continue
        self.fail("no event %r" % (prefix,))

    def quit(self, client):
        client.send("quit")
        code = client.finish(close_input=False)
        self.assertFalse(client.crashed(), client.stderr)
        self.assertEqual(code, 0)


class GatewaySignIn(GatewayCase):
    def test_gateway_client_chats_with_a_tcp_client(self):
        gateway_client = self.start(DEMO_UIN, "demo", 2)
        gateway_client.expect_states("Offline", "Connecting", "Handshake", "Online")
        tcp_client = self.start(PEER_UIN, PEER_PASSWORD, 1)
        tcp_client.expect_states("Offline", "Connecting", "Handshake", "Online")
        self.assertEqual(self.transports(DEMO_UIN), ["http"])
        self.assertEqual(self.transports(PEER_UIN), ["tcp"])

        gateway_client.send("msg %s через шлюз" % PEER_UIN)
        gateway_client.expect("accepted")
        event = tcp_client.expect("msg", DEMO_UIN)
        self.assertEqual(event[4], "через шлюз")
        tcp_client.send("msg %s back over TCP" % DEMO_UIN)
        event = gateway_client.expect("msg", PEER_UIN)
        self.assertEqual(event[4], "back over TCP")
        # The peer's ACK of the first message came back through the gateway.
        self.assertIn("delivered", [e[0] for e in gateway_client.history])

        self.quit(gateway_client)
        self.quit(tcp_client)


class AutoMode(GatewayCase):
    def test_refused_tcp_port_reaches_online_through_the_gateway(self):
        client = self.start(DEMO_UIN, "demo", 0, port=refused_port())
        client.expect_states("Offline", "Connecting", "Handshake", "Online")
        self.assertEqual(self.transports(DEMO_UIN), ["http"])
        self.assertIsNotNone(self.server.wait_line("READY"))
        self.assertNotIn(["state", "RetryWait"], [e[:2] for e in client.history])
        self.quit(client)

    def test_both_refused_falls_into_the_retry_schedule_and_recovers(self):
        self.server.control(cmd="gateway", status=503, method="open", count=1)
        client = self.start(DEMO_UIN, "demo", 0, port=refused_port())
        client.expect_states("Offline", "Connecting")
        self.assertEqual(client.expect("state")[:2], ["state", "RetryWait"])
        client.advance(5000)
        client.expect_states("Connecting", "Handshake", "Online")
        self.quit(client)


class GatewayFaults(GatewayCase):
    def run_faults(self, proxy):
        client = self.start(DEMO_UIN, "demo", 2, proxy=proxy)
        client.expect_states("Offline", "Connecting", "Handshake", "Online")
        self.assertEqual(self.transports(DEMO_UIN), ["http"])

        # 429 on a poll: the client waits and polls again; the session holds.
        self.server.control(cmd="gateway", status=429, method="poll", count=1)
        while self.server.control(cmd="faults")["faults"]["gateway"]:
            client.send("status away")  # a command round trip paces the loop
            client.expect("status", "away")
        client.send("msg 1001 still there?")
        # The pause after a 429 runs on the client's clock.
        self.advance_until(client, "msg", "1001")
        self.assertIn("accepted", [e[0] for e in client.history])
        self.assertNotIn(["state", "RetryWait"], [e[:2] for e in client.history])

        # 404: the session is unknown; the client drops into the retry schedule.
        self.server.control(cmd="gateway", status=404, method="poll", count=1)
        self.assertEqual(client.expect("state")[:2], ["state", "RetryWait"])
        client.advance(5000)
        client.expect_states("Connecting", "Handshake", "Online")
        self.assertEqual(self.transports(DEMO_UIN), ["http"])
        self.quit(client)

    def test_429_keeps_the_session_and_404_retries(self):
        self.run_faults(proxy=False)

    def test_the_same_through_an_http_proxy(self):
        self.start_proxy()
        self.run_faults(proxy=True)
        self.proxy.log.flush()
        with open(os.path.join(self.proxy.folder, "proxy.log"), errors="replace") as f:
            log = f.read()
        self.assertIn("/api/open", log)
        self.assertIn("/api/poll?sid=", log)


    def test_sign_in_through_socks5(self):
        # SOCKS carries the plain requests to the gateway's own host and port.
        self.start_proxy("microsocks", "socks5-auth")
        client = self.start(DEMO_UIN, "demo", 2, proxy=True, proxy_type=3)
        client.expect_states("Offline", "Connecting", "Handshake", "Online")
        self.assertEqual(self.transports(DEMO_UIN), ["http"])
        client.send("msg 1001 over socks")
        client.expect("msg", "1001")
        self.quit(client)


if __name__ == "__main__":
    unittest.main()
