#!/usr/bin/env bash
# Time per file of the freedesktop thumbnailer as a thumbnail service runs
# it: one pixmoor-thumbnail process per file (start, load, scale, PNG,
# write), at Tumbler's normal (128) and large (256) sizes, over every file
# of a folder that it takes (the corpus by default). Uses the optimised
# program of the native build (build/native/pixmoor-thumbnail, the core
# without sanitizers). A benchmark, not a test.
#   scripts/bench_thumbnail.sh [FOLDER] [ROUNDS]
# With --instructions, counts instead the instructions of whole processes
# under callgrind (start, dynamic loader, load, scale, PNG, write, exit):
# /bin/true, a process that does nothing, beside pixmoor-thumbnail at 256
# on each Degas picture of the corpus (or the FILEs given), as a ratio;
# with --before PROGRAM, another build of the thumbnailer in the same run.
#   scripts/bench_thumbnail.sh --instructions [--before PROGRAM] [FILE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --instructions ]; then
    shift
    before=
    if [ "${1:-}" = --before ]; then before=$2; shift 2; fi
    program=$root/build/native/pixmoor-thumbnail
    [ -x "$program" ] || { echo "build the native tree first (cmake --build build/native)"; exit 1; }
    files=("$@")
    [ ${#files[@]} -gt 0 ] || files=("$root"/../shared/corpus/degas/*)
    work=$(mktemp -d /tmp/pixmoor_thumb_count_XXXXXX)
    trap 'rm -rf "$work"' EXIT
    count() {  # instructions of one whole process
        valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$@" >/dev/null 2>"$work/log" || true
        sed -n 's/^totals: //p' "$work/cg" | awk '{print $1}'
    }
    nothing=$(count /bin/true)
    echo "a process that does nothing (/bin/true): $nothing instructions"
    printf '%-28s %12s %7s' file after ratio
    [ -n "$before" ] && printf ' %12s %7s %12s' before ratio after/before
    echo
    for f in "${files[@]}"; do
        after=$(count "$program" 256 "$f" "$work/after.png")
        printf '%-28s %12d %7.2f' "$(basename "$f")" "$after" "$(echo "$after / $nothing" | bc -l)"
        if [ -n "$before" ]; then
            was=$(count "$before" 256 "$f" "$work/before.png")
            printf ' %12d %7.2f %12.2f' "$was" "$(echo "$was / $nothing" | bc -l)" "$(echo "$after / $was" | bc -l)"
        fi
        echo
    done
    exit 0
fi
folder=${1:-$root/../shared/corpus}
rounds=${2:-3}
program=$root/build/native/pixmoor-thumbnail
[ -x "$program" ] || { echo "build the native tree first (scripts/test.sh or cmake --build build/native)"; exit 1; }
python3 - "$program" "$folder" "$rounds" <<'PY'
import os, statistics, subprocess, sys, tempfile, time
program, folder, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs)
out = os.path.join(tempfile.mkdtemp(), 'thumb.png')
# What starting any process costs here, for scale.
starts = []
for _ in range(200):
    start = time.perf_counter()
    subprocess.run(['/bin/true'])
    starts.append((time.perf_counter() - start) * 1000)
print('process start alone (/bin/true): median %.2f ms' % statistics.median(starts))
for size in (128, 256):
    taken, times, per_folder = [], [], {}
    for f in files:
        best = None
        for _ in range(rounds):
            start = time.perf_counter()
            ok = subprocess.run([program, str(size), f, out], stderr=subprocess.DEVNULL).returncode == 0
            took = time.perf_counter() - start
            best = took if best is None else min(best, took)
        if ok:
            times.append(best * 1000)
            per_folder.setdefault(os.path.relpath(os.path.dirname(f), folder), []).append(best * 1000)
    if not times:
        print('no file of %s makes a thumbnail' % folder)
        sys.exit(1)
    times.sort()
    print('size %d: %d files, per file: median %.2f ms, mean %.2f ms, 95%% %.2f ms, max %.2f ms (best of %d)'
          % (size, len(times), statistics.median(times), statistics.mean(times), times[int(len(times) * 0.95)],
             times[-1], rounds))
    for name, t in sorted(per_folder.items()):
        print('  %-20s %3d files  median %.2f ms  max %.2f ms' % (name, len(t), statistics.median(t), max(t)))
PY
