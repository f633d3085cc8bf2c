#!/usr/bin/env bash
# `make run` (scripts/run) prints the server's start line, the client's start line, the one
# line of the client's start-up exchange and nothing else: no protocol trace, no sound-library
# chatter. Runs in a private network namespace, so the fixed port of scripts/run is free and
# nothing of the machine's own is touched.
#
#   run-prints-little.sh BUILD_DIR SCRIPTS_RUN
set -uo pipefail
build=$1 run=$2

if [ -z "${IN_NAMESPACE:-}" ]; then
  if ! unshare -rn true 2>/dev/null; then
    echo "no network namespace available; skipped"
    exit 77
  fi
  IN_NAMESPACE=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up

home=$(mktemp -d "${TMPDIR:-/tmp}/quilloras-run-test-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
out="$home/out"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" QUILLORAS_BUILD_DIR="$build"
unset QUILLORAS_DEBUG DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# Starts scripts/run, waits for the client's start-up exchange, closes the client and leaves
# what was printed in the file $1.
launch() {
  local out=$1 runner pid
  # On a real X server, as a user runs it (xvfb-run -a make run); offscreen where there is none.
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a "$run" >"$out" 2>&1 &
  else
    QT_QPA_PLATFORM=offscreen "$run" >"$out" 2>&1 &
  fi
  runner=$!
  for _ in $(seq 300); do
    grep -q "requestid=" "$out" 2>/dev/null && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.05
  done
  sleep 1 # for stragglers
  # The test closes the client as a logout would; bash then notes the signal, which is the
  # test's doing and not the program's.
  for pid in $(descendants "$runner"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = quilloras ] && kill -TERM "$pid"
  done
  wait "$runner"
  sed -i '/Terminated/d' "$out"
}
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

launch "$out"
echo "--- what make run printed"
cat "$out"
echo "---"
status=0
expect() {
  if ! grep -Eq "$1" "$out"; then
    echo "missing: $2"
    status=1
  fi
}
expect '^run: content server on http://127\.0\.0\.1:8642 ' "the server's start line"
expect '^quilloras [0-9.]+: content server http://127\.0\.0\.1:8642/' "the client's start line"
expect '^GET http://127\.0\.0\.1:8642/catalogue\?requestid=[0-9]+: status 200, [0-9]+ bytes$' \
  "the start-up exchange's line"
others=$(grep -Ev '^run: content server on |^quilloras [0-9.]+: content server |^GET http://127\.0\.0\.1:8642/catalogue\?requestid=' "$out" || true)
if [ -n "$others" ]; then
  echo "unexpected lines:"
  echo "$others"
  status=1
fi
lines=$(wc -l <"$out")
if [ "$lines" -ne 3 ]; then
  echo "expected 3 lines, got $lines"
  status=1
fi

# QUILLORAS_DEBUG=1 brings the protocol's trace back.
QUILLORAS_DEBUG=1 launch "$home/debug"
if ! grep -q '^PARSE STRING: ' "$home/debug"; then
  echo "QUILLORAS_DEBUG=1 printed no protocol trace:"
  head -20 "$home/debug"
  status=1
fi
exit $status
