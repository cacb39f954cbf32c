"""Command line and start-up of the devserver."""

import argparse
import asyncio
import copy
import json
import os
import signal
import sys

from .control import Control
from .core import Hub, Options
from .faults import Faults
from .net import Gateway, HttpFront, serve_tcp
from .store import DEFAULT_FIXTURE, Store

HERE = os.path.dirname(os.path.abspath(__file__))

DESCRIPTION = """\
Zorvi devserver: a stand-in for the Pellin messenger server on this machine.

It speaks the tab-separated line protocol on TCP, carries the same sessions
through the HTTP gateway (open, send?sid=, poll?sid=&ack=, close?sid= under
--gateway-path), serves /download/version.txt and other files from --files,
and keeps accounts, rosters and messages in memory, loaded from --accounts.

At start it prints one line of JSON on stdout with the ports it listens on:
  {"tcp": 5190, "http": 8080, "control": 5192, "pid": 1234}
A port of 0 asks the system for a free one; a negative port turns that
listener off.
"""

EPILOG = """\
control socket (--control-port): one JSON object per line, one JSON line back,
{"ok": true, ...} or {"ok": false, "error": "..."}. Commands ("cmd"):
  ping                                 answers {"ok": true, "time": ...}
  sessions [uin|session] [all]         open sessions (all: closed ones too)
  received [uin|session] [command] [since]
                                       lines the sessions sent, with times
  sent [uin|session] [command] [since] lines the server sent them
  wait [uin|session] [command] [contains] [since] [timeout] [direction:"out"]
                                       until such a line exists (timeout <= 30 s)
  wait uin ready:true [timeout]        until the account has a signed-in session
  inject uin|session line|fields       send a raw line (fields: escaped and joined)
  bye uin|session [reason]             BYE with the reason, then close
  drop uin|session                     close without a word
  fault refuse:true|false|N            close new connections at once (N of them)
  close_after n [answer] [count]       close each connection after its n-th line
                                       (answer:false drops that line unanswered)
  delay ms [command] [count]           hold lines (of one command) before handling
  err command code [text] [uin] [count]
                                       answer the command with ERR code text
  gateway status [method] [count]      answer gateway requests with that status
  reset | faults                       clear all faults | show them
  presence uin status [text]           set an account's status without a session
                                       (status null: back to normal)
  message from to text [flags]         a message as if `from` had sent it
  account uin | messages [uin]         what the server holds
  account_set uin [password] [nick] [locked] [banned] [flags] [auto_reply]
              [moderator] [settings] [profile]
  options [min_build] [login_min_build] [motd] [time_offset] [peer_delay]
  clear [uin|session]                  forget recorded lines
  restore                              back to the start: fixture reloaded, every
                                       session closed, options and faults as given
                                       on the command line
  shutdown                             stop the server
count: -1 (the default; 1 for gateway) lasts until cleared; N is used up after
N uses. inject without uin or session goes to every open session.

shipped accounts (accounts.json): 1000 or demo@zorvi.test / demo (the demo
account), 1001 Алиса the demo peer (answers messages), 1002 / boris1 (chat
moderator), 1003 / vera123 (asks for authorization, wake-ups off), 1004 /
grisha1 (messages from contacts only), 1005 / spam123 (ignored by 1000),
1006 refused with 423, 1007 refused with 451, 1 service account, 2 general chat.

http: /api/open, /api/send?sid=, /api/poll?sid=&ack=, /api/close?sid= (the
gateway; lines numbered "N<TAB>line"), /download/NAME and /NAME from --files.
Every --fault JSON given on the command line is run as a control command at
start, so any fault can also be set from the command line.
See devserver/README.md for the full description.
"""


def parse_args(argv):
    p = argparse.ArgumentParser(prog="devserver", description=DESCRIPTION, epilog=EPILOG,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--host", metavar="ADDR", default="127.0.0.1", help="address to listen on (127.0.0.1)")
    p.add_argument("--port", metavar="N", type=int, default=5190, help="TCP line protocol port (5190)")
    p.add_argument("--http-port", metavar="N", type=int, default=8080,
                   help="HTTP port for the gateway and the files (8080)")
    p.add_argument("--control-port", metavar="N", type=int, default=-1,
                   help="control socket port; off unless given")
    p.add_argument("--accounts", default=DEFAULT_FIXTURE, metavar="FILE",
                   help="JSON fixture of accounts, rosters and messages (the shipped accounts.json)")
    p.add_argument("--files", default=os.path.join(HERE, "files"), metavar="DIR",
                   help="folder served over HTTP: /download/NAME is DIR/NAME (devserver/files)")
    p.add_argument("--gateway-path", metavar="PATH", default="/api/", help="path of the HTTP gateway (/api/)")
    p.add_argument("--poll-timeout", metavar="S", type=float, default=25.0,
                   help="seconds a gateway poll waits for lines (25)")
    p.add_argument("--gateway-idle", metavar="S", type=float, default=90.0,
                   help="seconds without requests before a gateway session counts as lost (90)")
    p.add_argument("--log", metavar="FILE", help="log every line in and out ('-': stderr)")
    p.add_argument("--min-build", metavar="N", type=int, default=0,
                   help="lowest client build announced in HELLO (0: not sent)")
    p.add_argument("--login-min-build", metavar="N", type=int, default=0,
                   help="LOGIN from a client build below this is refused with 505")
    p.add_argument("--motd", metavar="TEXT", default="", help="message of the day sent in HELLO")
    p.add_argument("--time-offset", metavar="S", type=int, default=0,
                   help="seconds added to the server clock (to test clock correction)")
    p.add_argument("--peer-delay", metavar="S", type=float, default=1.0,
                   help="seconds between the demo peer's reading, typing and answering (1)")
    p.add_argument("--captcha", metavar="DIGITS", default="12345", help="digits the registration picture shows")
    g = p.add_argument_group("faults (also switchable through the control socket)")
    g.add_argument("--refuse", nargs="?", type=int, const=-1, default=0, metavar="N",
                   help="close new connections at once (the next N, or all)")
    g.add_argument("--close-after", type=int, default=0, metavar="N",
                   help="close every connection after answering its N-th line")
    g.add_argument("--delay", action="append", default=[], metavar="MS[:COMMAND]",
                   help="hold every line (or every COMMAND line) MS milliseconds")
    g.add_argument("--err", action="append", default=[], metavar="COMMAND:CODE[:TEXT]",
                   help="answer every COMMAND with ERR CODE TEXT")
    g.add_argument("--gateway-status", action="append", default=[],
                   metavar="STATUS[:METHOD[:COUNT]]",
                   help="answer gateway requests (of METHOD open/send/poll/close) with STATUS")
    g.add_argument("--fault", action="append", default=[], metavar="JSON",
                   help="run one control command at start, e.g. '{\"cmd\":\"err\",...}'")
    return p.parse_args(argv)


def startup_commands(args):
    cmds = []
    if args.refuse:
        cmds.append({"cmd": "fault", "refuse": True if args.refuse < 0 else args.refuse})
    if args.close_after:
        cmds.append({"cmd": "close_after", "n": args.close_after})
    for d in args.delay:
        ms, _, command = d.partition(":")
        cmds.append({"cmd": "delay", "ms": int(ms), "command": command or None})
    for e in args.err:
        parts = e.split(":", 2)
        if len(parts) < 2:
            raise SystemExit("--err needs COMMAND:CODE[:TEXT]")
        cmds.append({"cmd": "err", "command": parts[0], "code": int(parts[1]),
                     "text": parts[2] if len(parts) > 2 else ""})
    for g in args.gateway_status:
        parts = g.split(":")
        cmd = {"cmd": "gateway", "status": int(parts[0]), "count": -1}
        if len(parts) > 1 and parts[1]:
            cmd["method"] = parts[1]
        if len(parts) > 2:
            cmd["count"] = int(parts[2])
        cmds.append(cmd)
    for f in args.fault:
        cmds.append(json.loads(f))
    return cmds


def tracked(handler, tasks):
    """A connection handler that ends quietly when the server stops."""
    async def run(reader, writer):
        task = asyncio.current_task()
        tasks.add(task)
        try:
            await handler(reader, writer)
        except asyncio.CancelledError:
            writer.close()
        finally:
            tasks.discard(task)
    return run


async def run(args):
    log = None
    if args.log == "-":
        log = sys.stderr
    elif args.log:
        log = open(args.log, "a", encoding="utf-8")
    store = Store.load(args.accounts)
    options = Options(min_build=args.min_build, login_min_build=args.login_min_build,
                      motd=args.motd, time_offset=args.time_offset, peer_delay=args.peer_delay,
                      captcha=args.captcha)
    hub = Hub(store, options, Faults(), log)
    loop = asyncio.get_running_loop()
    stopped = loop.create_future()

    def stop():
        if not stopped.done():
            stopped.set_result(True)

    options_at_start = copy.copy(options)
    control = Control(hub, stop, lambda: hub.restore(Store.load(args.accounts),
                                                     copy.copy(options_at_start)))
    control.startup = startup_commands(args)
    for cmd in control.startup:
        answer = await control.execute(json.dumps(cmd))
        if not answer.get("ok"):
            raise SystemExit("fault %r: %s" % (cmd, answer.get("error")))

    servers = []
    ports = {}
    tasks = set()
    tcp = await asyncio.start_server(tracked(lambda r, w: serve_tcp(hub, r, w), tasks),
                                     args.host, args.port)
    servers.append(tcp)
    ports["tcp"] = tcp.sockets[0].getsockname()[1]
    gateway = Gateway(hub, args.poll_timeout, args.gateway_idle)
    hub.gateway = gateway
    reaper = None
    if args.http_port >= 0:
        front = HttpFront(hub, gateway, args.files, args.gateway_path)
        http = await asyncio.start_server(tracked(front.serve, tasks), args.host,
                                          args.http_port)
        servers.append(http)
        ports["http"] = http.sockets[0].getsockname()[1]
        reaper = asyncio.ensure_future(gateway.reap())
    if args.control_port >= 0:
        ctl = await asyncio.start_server(tracked(control.serve, tasks), args.host,
                                         args.control_port, limit=1 << 20)
        servers.append(ctl)
        ports["control"] = ctl.sockets[0].getsockname()[1]
    ports["pid"] = os.getpid()
    sys.stdout.write(json.dumps(ports) + "\n")
    sys.stdout.flush()
    hub.log_event("listening %s" % json.dumps(ports))

    for sig in (signal.SIGTERM, signal.SIGINT):
        try:
            loop.add_signal_handler(sig, stop)
        except (NotImplementedError, RuntimeError):
            pass
    await stopped
    for s in servers:
        s.close()
    for s in list(hub.sessions.values()):
        s.close("server stopping")
    if reaper:
        reaper.cancel()
    for task in list(tasks):
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    if log and log is not sys.stderr:
        log.close()


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        asyncio.run(run(args))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
