#!/usr/bin/env bash
# Builds everything and runs every test tier:
#   1. native core tests under ASan and UBSan (with the corpus sweep when
#      ../shared/corpus is present),
#   2. the in-process tests under Wine against the real main window,
#   3. the end-to-end tests that drive the shipped Pixmoor.exe from outside.
# Installs what is missing first. Ends with one line: N passed, N failed,
# N skipped; each skipped test is named with its reason above it.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" || { echo "setup failed"; exit 1; }

jobs=$(nproc)
native=$root/build/native
windows=$root/build/windows
windows64=$root/build/windows64
log=$root/build/logs
mkdir -p "$log"

step() { echo "== $*"; }
die() { echo "$*"; echo "tests: 0 passed, 1 failed, 0 skipped"; exit 1; }

step "native build"
cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log/native-configure.log" 2>&1 ||
    { cat "$log/native-configure.log"; die "native configure failed"; }
cmake --build "$native" >"$log/native-build.log" 2>&1 || { tail -50 "$log/native-build.log"; die "native build failed"; }
mkdir -p "$native/samples"
"$native/make_samples" "$native/samples" || die "make_samples failed"

step "windows build"
cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DPIXMOOR_SAMPLES_BUILD_DIR="$native/samples" -DPIXMOOR_NATIVE_BUILD_DIR="$native" \
      >"$log/windows-configure.log" 2>&1 || { cat "$log/windows-configure.log"; die "windows configure failed"; }
cmake --build "$windows" >"$log/windows-build.log" 2>&1 || { tail -50 "$log/windows-build.log"; die "windows build failed"; }

# The 64-bit Explorer thumbnail handler: the only thing built for x86-64.
step "windows 64-bit build"
cmake -S "$root" -B "$windows64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DPIXMOOR_NATIVE_BUILD_DIR="$native" \
      >"$log/windows64-configure.log" 2>&1 || { cat "$log/windows64-configure.log"; die "windows 64-bit configure failed"; }
cmake --build "$windows64" >"$log/windows64-build.log" 2>&1 || { tail -50 "$log/windows64-build.log"; die "windows 64-bit build failed"; }

# One initialised Wine prefix for this run; every test program and
# end-to-end test copies it into a fresh prefix of its own. It holds a
# stored RunCount (tests/wine_prefix.sh): whatever starts Pixmoor.exe in a
# copy never meets the first-run question, which only the test of that
# question asks for.
step "wine prefix"
template=$(mktemp -d /tmp/pixmoor_template_XXXXXX)
trap 'rm -rf "$template"' EXIT
export PIXMOOR_WINE_TEMPLATE=$template/prefix
WINEPREFIX=$PIXMOOR_WINE_TEMPLATE WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    xvfb-run -a -s "-screen 0 1600x1200x24" bash -c 'source "$0"; wine_prefix_new; wineserver -w' \
    "$root/tests/wine_prefix.sh" || die "could not create a Wine prefix"
grep -q '"RunCount"=dword:00000001' "$PIXMOOR_WINE_TEMPLATE/user.reg" ||
    die "the Wine prefix holds no RunCount"

passed=0
failed=0
skipped=0
run_tier() {
    local name=$1 dir=$2 jobs=$3
    shift 3
    step "$name"
    (cd "$dir" && ctest -j"$jobs" --output-on-failure "$@") | tee "$log/$name.log"
    local line
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log/$name.log" | tail -1)
    if [ -z "$line" ]; then
        failed=$((failed + 1))
        return
    fi
    local total bad
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    # CTest counts a skipped test as passed and lists it as "(Skipped)";
    # GoogleTest writes its reason on the line after "Skipped", an
    # end-to-end script on a line "skipped: REASON" before it exits 77.
    local skips
    skips=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log/$name.log")
    if [ "$skips" -gt 0 ]; then
        awk '/^[0-9]+\/[0-9]+ Testing: /{test=$3} /: Skipped$/{getline reason; print "skipped: " test ": " reason}
             /^skipped: /{print "skipped: " test ": " substr($0, 10)}' \
            "$dir/Testing/Temporary/LastTest.log" | tee -a "$log/$name.log"
    fi
    passed=$((passed + total - bad - skips))
    failed=$((failed + bad))
    skipped=$((skipped + skips))
    echo "$name: $((total - bad - skips)) passed, $bad failed, $skips skipped"
}

run_tier native "$native" "$jobs"
run_tier wine "$windows" 2 -L wine
run_tier wine64 "$windows64" 1 -L wine
run_tier e2e "$windows" 3 -L e2e

echo
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
