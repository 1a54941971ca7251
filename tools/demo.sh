#!/usr/bin/env bash
# The headless demo: renders a stage on the manual clock and writes PNG snapshots.
# Usage: tools/demo.sh <output folder>
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-demo-out}"
mkdir -p "$out"
./build/stage_snapshot "$out/stage.png"
echo "snapshots written to $out/"
