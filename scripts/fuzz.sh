#!/usr/bin/env bash
# Fuzzing, measured. For every libFuzzer target (tests/fuzz/*_fuzz.cpp, or
# the ones named):
#   1. runs it under ASan and UBSan on PIXMOOR_FUZZ_WORKERS parallel workers
#      (libFuzzer's -fork) until it has used CPU_SECONDS of CPU time or made
#      PIXMOOR_FUZZ_RUNS executions (10 million), whichever comes first,
#      starting from tests/fuzz/seeds/<target>/ and the corpus of earlier
#      runs in build/fuzz/corpus/<target>/;
#   2. measures the line coverage of the target's format file over that
#      corpus with clang's source-based coverage (a second build without
#      sanitizers, build/fuzz-coverage);
#   3. with PIXMOOR_FUZZ_KEEP=1, minimises the corpus (libFuzzer -merge) into
#      tests/fuzz/seeds/<target>/, so that the next run starts from it.
# Prints one line per target (executions, CPU seconds, corpus files and
# bytes, format file, its line coverage) and then each format file's
# coverage over all the targets that exercise it; the same goes to
# build/fuzz/report.txt. Findings (crashes, leaks, timeouts, running out of
# memory) land in build/fuzz/findings/<target>/ and make the exit status 1.
#
#   scripts/fuzz.sh CPU_SECONDS [TARGET...]     CPU_SECONDS 0: only measure
#
# A target's format file is named by a line "// Format file: PATH" in its
# source; without one it is formats/<name>.cpp or image/<name>.cpp for the
# target's name less "_fuzz", shortened word by word from the end
# (spectrum_smooshed_fuzz: formats/spectrum.cpp; degas_elite_fuzz:
# formats/degas.cpp); failing that, the file under formats/ it covers most.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
budget=${1:?usage: scripts/fuzz.sh CPU_SECONDS [TARGET...]}
shift || true
workers=${PIXMOOR_FUZZ_WORKERS:-1}
max_runs=${PIXMOOR_FUZZ_RUNS:-10000000}
chunk=${PIXMOOR_FUZZ_CHUNK:-300}  # wall seconds per fork session
keep=${PIXMOOR_FUZZ_KEEP:-0}
"$root/scripts/setup.sh"

build=${PIXMOOR_FUZZ_BUILD:-$root/build/fuzz}
coverage=${PIXMOOR_FUZZ_COVERAGE_BUILD:-$root/build/fuzz-coverage}
clang=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXMOOR_FUZZ=ON)
cmake -S "$root" -B "$build" "${clang[@]}" -DPIXMOOR_COVERAGE=OFF >/dev/null
cmake --build "$build" >/dev/null
cmake -S "$root" -B "$coverage" "${clang[@]}" -DPIXMOOR_COVERAGE=ON >/dev/null
cmake --build "$coverage" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$root"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

format_file() {
    local target=$1 named stem
    named=$(sed -n 's|^// Format file: *\([^ ]*\).*|\1|p' "$root/tests/fuzz/$target.cpp" | head -1)
    if [ -n "$named" ]; then echo "$named"; return; fi
    stem=${target%_fuzz}
    while [ -n "$stem" ]; do
        for dir in formats image; do
            if [ -f "$root/$dir/$stem.cpp" ]; then echo "$dir/$stem.cpp"; return; fi
        done
        [[ $stem == *_* ]] || break
        stem=${stem%_*}
    done
    echo "-"
}

# Inputs the length of the largest seed must not be cut.
max_len() {
    local seeds=$1 largest=70000 size file
    for file in "$seeds"/*; do
        [ -f "$file" ] || continue
        size=$(stat -c %s "$file")
        [ "$size" -gt "$largest" ] && largest=$size
    done
    echo "$largest"
}

report=$build/report.txt
summary=$(mktemp)
used=$(mktemp)
trap 'rm -f "$summary" "$used"' EXIT
TIMEFORMAT='%U %S'
status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    seeds=$root/tests/fuzz/seeds/$target
    mkdir -p "$corpus" "$findings" "$seeds"
    log=$build/$target.log
    : >"$log"
    length=$(max_len "$seeds")
    runs=0
    cpu=0
    echo "== $target: up to ${budget} CPU seconds or $max_runs executions on $workers workers"
    while [ "$runs" -lt "$max_runs" ] && [ "$cpu" -lt "$budget" ]; do
        left=$(((budget - cpu + workers - 1) / workers))
        [ "$left" -gt "$chunk" ] && left=$chunk
        # The CPU time the session's processes used (the workers are its
        # children), not wall time by workers: on a busy machine they get less.
        set +e
        { time "$build/$target" -fork="$workers" -max_total_time="$left" -max_len="$length" -rss_limit_mb=2048 \
            -timeout=10 -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0 \
            -artifact_prefix="$findings/" "$corpus" "$seeds" >>"$log" 2>&1; } 2>"$used"
        result=$?
        set -e
        # The session's last count, read back to the previous session's end.
        session=$(tac "$log" | sed '/^-- session end/q' | grep -oE '^#[0-9]+:' | head -1 | tr -d '#:' || true)
        session_cpu=$(awk '{ printf "%d", $1 + $2 + 0.5 }' "$used")
        runs=$((runs + ${session:-0}))
        cpu=$((cpu + session_cpu))
        # The next session's count starts again from 0.
        echo "-- session end: ${session:-0} executions, $session_cpu CPU seconds" >>"$log"
        if [ "$result" -ne 0 ]; then
            echo "$target: FINDING, see $findings and $log"
            status=1
            break
        fi
    done

    if [ "$keep" = 1 ]; then
        minimised=$(mktemp -d)
        "$build/$target" -merge=1 -max_len="$length" -rss_limit_mb=2048 "$minimised" "$seeds" "$corpus" \
            >>"$log" 2>&1
        rm -f "$seeds"/*
        cp "$minimised"/* "$seeds"/ 2>/dev/null || true
        rm -rf "$minimised"
    fi

    profiles=$coverage/profiles/$target
    rm -rf "$profiles"
    mkdir -p "$profiles"
    LLVM_PROFILE_FILE="$profiles/%p.profraw" "$coverage/$target" -runs=0 -max_len="$length" -rss_limit_mb=2048 \
        "$corpus" "$seeds" >"$coverage/$target.log" 2>&1 || true
    llvm-profdata merge -o "$profiles/merged.profdata" "$profiles"/*.profraw
    llvm-cov export -summary-only "$coverage/$target" -instr-profile="$profiles/merged.profdata" \
        >"$profiles/summary.json"
    files=$(find "$corpus" "$seeds" -type f | wc -l)
    # find, not a glob: an empty corpus (a measuring run on a new build) adds nothing.
    bytes=$(find "$corpus" "$seeds" -type f -exec cat {} + | wc -c)
    seed_files=$(find "$seeds" -type f | wc -l)
    seed_bytes=$(find "$seeds" -type f -exec cat {} + | wc -c)
    echo "$target $runs $cpu $files $bytes $seed_files $seed_bytes $(format_file "$target") $profiles/summary.json" \
        >>"$summary"
done

# One line per target, then each format file over every target that reaches
# it (the union of the covered lines, from the targets' merged profiles).
python3 - "$root" "$summary" <<'EOF' | tee "$report"
import json, os, sys
root, summary = sys.argv[1], sys.argv[2]
rows = [line.split() for line in open(summary)]
print("%-28s %11s %7s %7s %10s %6s %9s  %-22s %s" % ("target", "executions", "cpu s", "corpus", "bytes",
      "seeds", "seed B", "format file", "lines"))
for target, runs, cpu, files, size, seed_files, seed_bytes, fmt, path in rows:
    data = json.load(open(path))["data"][0]["files"]
    by_name = {os.path.relpath(f["filename"], root): f["summary"]["lines"] for f in data}
    if fmt == "-":
        candidates = [(v["covered"], k) for k, v in by_name.items()
                      if k.startswith("formats/") and k != "formats/format_table.cpp"]
        fmt = max(candidates)[1] if candidates else "-"
    lines = by_name.get(fmt)
    cover = "%5.1f %% (%d/%d)" % (lines["percent"], lines["covered"], lines["count"]) if lines else "-"
    print("%-28s %11s %7s %7s %10s %6s %9s  %-22s %s" % (target, runs, cpu, files, size, seed_files, seed_bytes,
          fmt, cover))
EOF

# Each format file over all targets that name it: one merged profile.
echo
echo "format file                lines covered by all its targets"
for fmt in $(awk '{print $8}' "$summary" | sort -u); do
    [ "$fmt" = "-" ] && continue
    objects=()
    profiles=()
    while read -r target _ _ _ _ _ _ file _; do
        [ "$file" = "$fmt" ] || continue
        objects+=(-object "$coverage/$target")
        profiles+=("$coverage/profiles/$target/merged.profdata")
    done <"$summary"
    llvm-profdata merge -o "$coverage/profiles/all.profdata" "${profiles[@]}"
    llvm-cov report "${objects[@]:1}" -instr-profile="$coverage/profiles/all.profdata" "$root/$fmt" |
        awk -v f="$fmt" '$1 ~ /cpp$/ { printf "%-26s %s of %s lines, %s\n", f, $8 - $9, $8, $10 }'
done | tee -a "$report"
exit $status
