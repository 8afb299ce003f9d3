#!/usr/bin/env bash
# example_online.sh TOOL SERVER PACKAGED DATA: runs the example lobby against
# the demo game server on a free loopback port and expects the lobby's online
# steps (login, balance, one push, a request over WebSocket) before it quits
# with status 0.
set -u
tool=$1 server=$2 packaged=$3 data=$4
rm -rf "$data"
mkdir -p "$data"
"$server" --port 0 --ws-port 0 --push-interval 200 >"$data/server.out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
port=""
for _ in $(seq 600); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$data/server.out")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$port" ] || { echo "the demo server did not start:"; cat "$data/server.out"; exit 1; }
ws_port=$(sed -n 's|^listening for WebSocket on ws://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$data/server.out")
HESTREL_DEMO_PORT=$port HESTREL_DEMO_WS_PORT=$ws_port "$tool" --packaged "$packaged" --data "$data/client" --seconds 30 >"$data/client.out" 2>&1
rc=$?
cat "$data/client.out"
[ "$rc" -eq 0 ] || { echo "exit status $rc, expected 0"; exit 1; }
for line in "lobby: logged in as hestrel, level 7" "lobby: balance 12500" "lobby: push tick [0-9]+" \
            "lobby: hello over WebSocket" "lobby: done, quitting"; do
  grep -Eq "$line" "$data/client.out" || { echo "missing: $line"; exit 1; }
done
grep -q "login hestrel" "$data/server.out" || { echo "the server saw no login:"; cat "$data/server.out"; exit 1; }
