#!/usr/bin/env bash
# The headless demo: starts the sample service on a free 127.0.0.1 port and runs the application
# through a short script (start-up, the index page, a stored item written and read back, an alert
# answered, the language changed, a study item requested), writing stage snapshots.
# Usage: tools/demo.sh [output folder]     (build folder: $PARLO_BUILD, default ./build)
#        device options in $PARLO_DEVICE, e.g. "--phone --screen=720x1280 --dpi=320"
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
out="${1:-demo-out}"
build="${PARLO_BUILD:-build}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/parlo-demo.XXXXXX")"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/parlo_service" --root "$root/sample" --port 0 --db "$work/service.db" > "$work/service.log" 2>&1 &
service_pid=$!
host=""
for _ in $(seq 1 100); do
  host="$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$work/service.log")"
  [ -n "$host" ] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then cat "$work/service.log" >&2; exit 1; fi
  sleep 0.05
done
[ -n "$host" ] || { echo "the sample service did not start" >&2; exit 1; }
echo "sample service on $host"


"$build/tools/parlo" --host "$host" --app-dir "$root/assets" --storage "$work/storage" \
  --snapshots "$out" --push-token "<demo token>" --lang=en ${PARLO_DEVICE:-} --script "$root/tools/demo.txt"
echo "snapshots written to $out/"
