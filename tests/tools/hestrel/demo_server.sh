# Sourced by the example tests: start_demo_server OUT [ARGS...] starts the
# demo game server on free loopback ports with its output in OUT, stops it
# when the test's shell exits, and exports the ports the lobby reads
# (HESTREL_DEMO_PORT, HESTREL_DEMO_WS_PORT, HESTREL_DEMO_HTTP_PORT).
start_demo_server() {
  local out=$1
  shift
  "$server" --port 0 --ws-port 0 --http-port 0 "$@" >"$out" 2>&1 &
  demo_pid=$!
  trap 'kill "$demo_pid" 2>/dev/null; wait "$demo_pid" 2>/dev/null' EXIT
  local http=""
  for _ in $(seq 600); do
    http=$(sed -n 's|^serving files from .* on http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$out")
    [ -n "$http" ] && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$http" ] || { echo "the demo server did not start:"; cat "$out"; exit 1; }
  export HESTREL_DEMO_HTTP_PORT=$http
  export HESTREL_DEMO_PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")
  export HESTREL_DEMO_WS_PORT=$(sed -n 's|^listening for WebSocket on ws://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$out")
}
