#!/usr/bin/env bash
# example_download.sh TOOL SERVER PACKAGED FILE DATA: runs the example lobby
# against the demo server serving FILE's folder and expects the download of
# FILE into the data folder, byte for byte, its progress bar growing to a
# full last line; then again with the first part of the file left in the
# ".temp" file by an interrupted run, which the lobby resumes with a ranged
# request.
set -u
tool=$1 server=$2 packaged=$3 file=$4 data=$5
. "$(dirname "$0")/demo_server.sh"
rm -rf "$data"
mkdir -p "$data"
start_demo_server "$data/server.out" --files "$(dirname "$file")" --push-interval 200
name=$(basename "$file")
size=$(stat -c %s "$file")
full="lobby: download [####################] 100%"
# Where the lobby puts it: lobby/downloads/ in the client's data folder
# (Util.dataPath, "Data/" in the folder given by --data).
downloads=Data/lobby/downloads

# run DIR: the lobby on data folder DIR, its output in DIR.out; checks what
# every download must show.
run() {
  local dir=$1
  "$tool" --packaged "$packaged" --data "$dir" --seconds 30 >"$dir.out" 2>&1
  local rc=$?
  cat "$dir.out"
  [ "$rc" -eq 0 ] || { echo "exit status $rc, expected 0"; exit 1; }
  grep -q "lobby: downloaded $name, $size bytes" "$dir.out" || { echo "missing: the downloaded line"; exit 1; }
  cmp "$file" "$dir/$downloads/$name" || { echo "the downloaded bytes differ"; exit 1; }
  [ ! -e "$dir/$downloads/$name.temp" ] || { echo "the .temp file is still there"; exit 1; }
  # The bar only grows, and its last line is the full one.
  grep -o 'lobby: download \[[#-]*\] *[0-9]*%' "$dir.out" >"$dir.bar"
  [ "$(tail -n 1 "$dir.bar")" = "$full" ] || { echo "the bar's last line is not: $full"; exit 1; }
  tr -cd '#\n' <"$dir.bar" | awk 'length($0) < last { exit 1 } { last = length($0) }' ||
    { echo "the bar shrank"; exit 1; }
}

run "$data/fresh"
[ "$(wc -l <"$data/fresh.bar")" -ge 3 ] || { echo "the bar showed no progress on its way"; exit 1; }

mkdir -p "$data/resume/$downloads"
head -c 300000 "$file" >"$data/resume/$downloads/$name.temp"
run "$data/resume"
grep -q "lobby: resuming the download after 300000 bytes" "$data/resume.out" || { echo "missing: the resume line"; exit 1; }
grep -q "GET /$name from .* -> 206 ($((size - 300000)) of $size bytes)" "$data/server.out" ||
  { echo "the server sent no ranged answer:"; cat "$data/server.out"; exit 1; }
