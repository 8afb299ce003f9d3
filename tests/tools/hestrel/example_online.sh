#!/usr/bin/env bash
# example_online.sh TOOL SERVER PACKAGED DATA: runs the example lobby against
# the demo game server on free loopback ports and expects the lobby's online
# steps (login, balance, one push, a request over WebSocket) before it quits
# with status 0.
set -u
tool=$1 server=$2 packaged=$3 data=$4
. "$(dirname "$0")/demo_server.sh"
rm -rf "$data"
mkdir -p "$data"
start_demo_server "$data/server.out" --push-interval 200
"$tool" --packaged "$packaged" --data "$data/client" --seconds 30 >"$data/client.out" 2>&1
rc=$?
cat "$data/client.out"
[ "$rc" -eq 0 ] || { echo "exit status $rc, expected 0"; exit 1; }
for line in "lobby: logged in as hestrel, level 7" "lobby: balance 12500" "lobby: push tick [0-9]+" \
            "lobby: hello over WebSocket" "lobby: done, quitting"; do
  grep -Eq "$line" "$data/client.out" || { echo "missing: $line"; exit 1; }
done
grep -q "login hestrel" "$data/server.out" || { echo "the server saw no login:"; cat "$data/server.out"; exit 1; }
