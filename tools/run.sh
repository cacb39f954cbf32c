#!/usr/bin/env bash
# `make run`: Zorvi against the devserver's demo account, under Wine.
#
# - starts the devserver on its default ports (TCP 5190, HTTP 8080) with a
#   control socket on a free port;
# - makes a portable copy of the program in build/run/ (zorvi.exe beside
#   portable.txt) whose Data/config.ini signs in to the demo account 1000;
#   the password is written in its stored form (the system's per-user
#   protection) by zorvi-secret.exe under the same Wine prefix, so it never
#   lands in the file or on a command line in the clear. The file is made
#   once: delete build/run/Data to start over;
# - starts zorvi.exe inside a Wine desktop on the current display and waits
#   until it exits; without a display it runs under a private Xvfb, waits
#   for the sign-in, saves build/run/screenshot.png and stops;
# - stops the devserver when Zorvi is gone.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_WIN32="${ZORVI_WIN32_BUILD:-$ROOT/build/win32}"
RUN_DIR="$ROOT/build/run"
EXE="$BUILD_WIN32/zorvi.exe"
SECRET_TOOL="$BUILD_WIN32/zorvi-secret.exe"

for needed in "$EXE" "$SECRET_TOOL"; do
  if [ ! -f "$needed" ]; then
    echo "run: $needed is missing; build first (make build)" >&2
    exit 1
  fi
done

export ZORVI_WIN32_BUILD="$BUILD_WIN32"
# shellcheck source=tools/wine-env.sh
source "$ROOT/tools/wine-env.sh"
wine_prefix_ready

mkdir -p "$RUN_DIR/Data"
cp -f "$EXE" "$RUN_DIR/zorvi.exe"
touch "$RUN_DIR/portable.txt"

server_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# The devserver's first line of output names its ports.
server_out="$RUN_DIR/devserver.out"
python3 "$ROOT/devserver/run.py" --control-port 0 \
  </dev/null >"$server_out" 2>"$RUN_DIR/devserver.err" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$server_out" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run: the devserver did not start:" >&2
    cat "$RUN_DIR/devserver.err" >&2
    exit 1
  fi
  sleep 0.1
done
ports="$(head -n1 "$server_out")"
port_of() { python3 -c 'import json,sys; print(json.loads(sys.argv[1]).get(sys.argv[2], ""))' "$ports" "$1"; }
tcp_port="$(port_of tcp)"
http_port="$(port_of http)"
control_port="$(port_of control)"
echo "run: devserver on 127.0.0.1 (TCP $tcp_port, HTTP $http_port, control $control_port)"

config="$RUN_DIR/Data/config.ini"
if [ ! -f "$config" ]; then
  stored="$(printf '%s\n' demo | wine "$SECRET_TOOL" 2>/dev/null | tr -d '\r\n')"
  if [ -z "$stored" ]; then
    echo "run: zorvi-secret.exe could not protect the password" >&2
    exit 1
  fi
  printf '[Net]\r\nHost=127.0.0.1\r\nPort=%s\r\nMode=0\r\nGateway=http://127.0.0.1:%s/api/\r\n' \
    "$tcp_port" "$http_port" >"$config"
  printf '[Main]\r\nLogin=1000\r\nSavePassword=1\r\nAutoLogin=1\r\nPassword=%s\r\n' "$stored" >>"$config"
  printf '[Ui]\r\nLanguage=en\r\n' >>"$config"
  echo "run: wrote $config for the demo account 1000"
fi

control() {
  python3 - "$control_port" "$1" <<'EOF'
import json, socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=60) as s:
    s.sendall(sys.argv[2].encode() + b"\n")
    data = b""
    while not data.endswith(b"\n"):
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
print(json.loads(data or b"{}").get("ok", False))
EOF
}

cd "$RUN_DIR"
if [ -n "${DISPLAY:-}" ]; then
  echo "run: starting Zorvi on $DISPLAY"
  wine explorer /desktop=zorvi,1024x768 zorvi.exe </dev/null >"$RUN_DIR/wine.log" 2>&1 || true
  wine_stop
  exit 0
fi

# No display: a private Xvfb, a screenshot once signed in, then stop.
display_fd_file="$(mktemp)"
rm -f "$display_fd_file"
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp </dev/null >"$display_fd_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_fd_file" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$display_fd_file")"
rm -f "$display_fd_file"
echo "run: no display; starting Zorvi under Xvfb on $DISPLAY"
wine explorer /desktop=zorvi,1024x768 zorvi.exe </dev/null >"$RUN_DIR/wine.log" 2>&1 &
wine_pid=$!
if [ "$(control '{"cmd":"wait","uin":1000,"ready":true,"timeout":30}')" = "True" ]; then
  sleep 2  # let the window paint its signed-in state
  import -display "$DISPLAY" -window root "$RUN_DIR/screenshot.png"
  echo "run: signed in as 1000; screenshot in $RUN_DIR/screenshot.png"
  status=0
else
  import -display "$DISPLAY" -window root "$RUN_DIR/screenshot.png" || true
  echo "run: Zorvi did not sign in within 30 s; see $RUN_DIR/screenshot.png and $RUN_DIR/wine.log" >&2
  status=1
fi
kill "$wine_pid" 2>/dev/null || true
wine_stop
exit "$status"
