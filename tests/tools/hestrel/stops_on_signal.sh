#!/usr/bin/env bash
# stops_on_signal.sh TOOL PACKAGED DATA SIGNAL: starts hestrel with no limit,
# sends SIGNAL once it runs, and expects the orderly stop: exit 0 and the
# run's closing line.
set -u
tool=$1 packaged=$2 data=$3 sig=$4
rm -rf "$data"
mkdir -p "$(dirname "$data")"
out="$data.out"
"$tool" --packaged "$packaged" --data "$data" >"$out" 2>&1 &
pid=$!
# The log file appears when the first scene starts, after the signal handlers
# are in place.
for _ in $(seq 600); do
  [ -s "$data/outLog.txt" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if ! kill -0 "$pid" 2>/dev/null; then
  echo "hestrel ended before the signal:"; cat "$out"; exit 1
fi
kill -s "$sig" "$pid"
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  kill -s KILL "$pid"
  echo "hestrel did not stop within 30 s of SIG$sig"; exit 1
fi
wait "$pid"
rc=$?
cat "$out"
if [ "$rc" -ne 0 ]; then
  echo "exit status $rc after SIG$sig, expected 0"; exit 1
fi
grep -Eq "^hestrel: [0-9]+ frames, [0-9.]+ s$" "$out" || { echo "no closing line"; exit 1; }
grep -q "hestrel: [0-9]* frames" "$data/outLog.txt" || { echo "the closing line is not in outLog.txt"; exit 1; }
