#!/usr/bin/env bash
# The headless demo: starts the sample service on a free 127.0.0.1 port and runs the application
# through its script (start-up, the index page, a stored item written and read back, an alert
# answered, the language changed, then the whole sample course: three study items opened by the
# web command, every page read and turned, the speaking pages spoken into the WAV microphone,
# each item's result page, back to the index), writing stage snapshots, then prints and keeps a
# summary of the learning records and recordings the service received.
# Usage: tools/demo.sh [output folder]     (build folder: $PARLO_BUILD, default ./build)
#        tools/demo.sh --desktop          the desktop application in a window against the service
#                                          (needs a display; storage kept in ./desktop-storage)
#        device options in $PARLO_DEVICE, e.g. "--phone --screen=720x1280 --dpi=320"
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
desktop=""
if [ "${1:-}" = "--desktop" ]; then desktop=1; shift; fi
out="${1:-demo-out}"
build="${PARLO_BUILD:-build}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/parlo-demo.XXXXXX")"
service_pid=""
drain_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  if [ -n "$drain_pid" ]; then wait "$drain_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The service names its address on its first line: read it as it comes (10 s at most), then let
# the rest of what it prints go to its log.
mkfifo "$work/service.out"
"$build/tools/parlo_service" --root "$root/sample" --port 0 --db "$work/service.db" --stream-self > "$work/service.out" 2>&1 &
service_pid=$!
exec {service_out}<"$work/service.out"
host=""
while IFS= read -r -t 10 -u "$service_out" line; do
  echo "$line" >> "$work/service.log"
  host="$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' <<<"$line")"
  [ -n "$host" ] && break
done
cat <&"$service_out" >> "$work/service.log" &
drain_pid=$!
exec {service_out}<&-
[ -n "$host" ] || { cat "$work/service.log" >&2; echo "the sample service did not start" >&2; exit 1; }
echo "sample service on $host"

if [ -n "$desktop" ]; then
  [ -x "$build/tools/parlo-desktop" ] || { echo "parlo-desktop is not built (GTK 3 and WebKitGTK missing?)" >&2; exit 1; }
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { echo "no display: use ./setup.sh demo for the headless demo" >&2; exit 1; }
  # SDL's default audio driver fails where there is no sound card; pick one that works.
  [ -e /dev/snd ] || export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  "$build/tools/parlo-desktop" --host "$host" --app-dir "$root/assets" --storage "$root/desktop-storage" \
    ${PARLO_DEVICE:-} || true
  exit 0
fi

# The learner's sentences that the script speaks into the microphone (sample/voices).
./tools/make_sample_media.sh >/dev/null

status=0
"$build/tools/parlo" --host "$host" --app-dir "$root/assets" --storage "$work/storage" \
  --snapshots "$out" --push-token "<demo token>" --lang=en ${PARLO_DEVICE:-} --script "$root/tools/demo.txt" |
  tee "$out/run.log" || status=$?
echo "snapshots written to $out/"
# The summary: every learning record and recording upload the service received, field by
# field, then the result pages the study screen opened and the answers its learning record took
# (printed by the runner as they come). Also kept in summary.txt.
{
  echo "learning records and recordings received by the sample service:"
  "$build/tools/parlo_service" --db "$work/service.db" --dump db |
    awk '/^#/ { show = ($0 ~ /lmssave|study_record_prc/) } show'
  echo "result pages opened:"
  sed -n 's/.*pop-up web view: open \(.*result\.asp.*\)/  \1/p' "$out/run.log"
  echo "answers taken into the learning record:"
  sed -n 's/.*\] learning record: \(.*\)/  \1/p' "$out/run.log"
} | tee "$out/summary.txt"
exit "$status"
