#!/usr/bin/env bash
# Sets up the machine (Debian packages), configures and builds Parlo.
#   ./setup.sh          install what is missing, configure and build (tests + tools)
#   ./setup.sh test     ... then run the whole test suite, in that tree and in an optimised tree
#                       without sanitizers (build-release/), then each fuzz target over its seeds
#   ./setup.sh demo     ... then run the headless demo (snapshots go to ./demo-out)
#   ./setup.sh run      ... then start the sample service and the desktop application against it
#   ./setup.sh bench    build the benchmarks in an optimised tree (build-release/) and run them
#                       (installs Chromium, which the first-page benchmark is set against)
#   ./setup.sh fuzz [SECONDS]  build the libFuzzer targets (build-fuzz/, clang) and fuzz each for
#                       SECONDS (60 by default); new inputs go to build-fuzz/corpus/<target>/
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev libharfbuzz-dev libfontconfig-dev
  libpng-dev libjpeg-dev libgif-dev librlottie-dev
  libpugixml-dev nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev libsqlite3-dev libcpp-httplib-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  libsdl2-dev libfftw3-dev
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  fonts-noto-cjk fonts-dejavu-core fonts-roboto fonts-noto-color-emoji
  espeak-ng libespeak-ng-dev flite sox ffmpeg
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev xvfb xauth xdotool
  clang libclang-rt-14-dev
)
# Only the benchmarks need these (the browser the first page is set against).
BENCH_PACKAGES=(chromium)

# Installs those of the given packages that are missing.
install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
}

JOBS=$(nproc)

build() {
  # The sample book's audio and video, made here rather than kept in git.
  ./tools/make_sample_media.sh >/dev/null
  # One tree for tests, tools and the demo, built with ASan and UBSan.
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLO_SANITIZE=ON -DPARLO_WERROR=ON >/dev/null
  cmake --build build -j "$JOBS"
}

# The optimised tree without sanitizers (build-release/): the suite runs there too, since some
# faults (a freed object's address reused, code the optimiser moves) show only there.
# $1: ON to build the benchmarks in it as well (the test run builds them there, so that they
# keep compiling, and the bench run runs them).
build_release() {
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLO_SANITIZE=OFF \
    -DPARLO_WERROR=ON -DPARLO_BENCH="${1:-OFF}" >/dev/null
  cmake --build build-release -j "$JOBS"
}

# The libFuzzer targets (fuzz/): clang, every module instrumented, ASan and UBSan.
build_fuzz() {
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DPARLO_FUZZ=ON -DPARLO_TESTS=OFF -DPARLO_BENCH=OFF -DPARLO_WERROR=ON >/dev/null
  cmake --build build-fuzz -j "$JOBS" --target fuzz_targets
}

# Limits of every fuzz run: an input whose cost is out of proportion to its size (memory, time)
# is reported as a finding, not only a crash; the seeds are replayed within the same costs.
FUZZ_COST_LIMITS=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512)
FUZZ_LIMITS=("${FUZZ_COST_LIMITS[@]}" -max_len=65536)

# Runs each fuzz target: "$1" seconds of fuzzing from its seed corpus, or (0) each seed once.
run_fuzz() {
  local seconds=$1 failed=0
  export PARLO_APP_DIR="$PWD/assets"
  for t in build-fuzz/fuzz/fuzz_*; do
    [ -x "$t" ] || continue
    local name=${t##*/fuzz_}
    if [ "$seconds" -eq 0 ]; then
      if "$t" -runs=0 "${FUZZ_COST_LIMITS[@]}" "fuzz/corpus/$name" >"build-fuzz/$name.log" 2>&1; then
        echo "fuzz $name: $(ls "fuzz/corpus/$name" | wc -l) seed(s) ok"
      else
        failed=1
        tail -40 "build-fuzz/$name.log"
        echo "fuzz $name: FAILED (build-fuzz/$name.log)"
      fi
    else
      mkdir -p "build-fuzz/corpus/$name"
      "$t" -max_total_time="$seconds" "${FUZZ_LIMITS[@]}" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/$name-" "build-fuzz/corpus/$name" "fuzz/corpus/$name" \
        >"build-fuzz/$name.log" 2>&1 || { failed=1; tail -60 "build-fuzz/$name.log"; }
      echo "fuzz $name: $(grep -m1 '^stat::number_of_executed_units' "build-fuzz/$name.log" | awk '{print $2}') executions"
    fi
  done
  return $failed
}

install_packages "${PACKAGES[@]}"
case "${1:-build}" in
  build) build ;;
  test)
    build
    ctest --test-dir build -j "$JOBS" --output-on-failure --timeout 600
    build_release ON
    ctest --test-dir build-release -j "$JOBS" --output-on-failure --timeout 600
    build_fuzz
    run_fuzz 0
    ;;
  fuzz)
    build_fuzz
    run_fuzz "${2:-60}"
    ;;
  demo)
    build
    exec ./tools/demo.sh "${2:-demo-out}"
    ;;
  run)
    build
    exec ./tools/demo.sh --desktop
    ;;
  bench)
    install_packages "${BENCH_PACKAGES[@]}"
    build_release ON
    for b in build-release/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *) echo "usage: $0 [build|test|demo|run|bench|fuzz [SECONDS]]" >&2; exit 2 ;;
esac
