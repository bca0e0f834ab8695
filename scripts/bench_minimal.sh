#!/usr/bin/env bash
# Instructions of one load of each Spectrum 512 (.spu, .spc, .sps) and
# QuantumPaint file of ../shared/corpus beside a minimal table-driven pass
# over the same file (tests/bench/minimal_passes.cpp, checked to give the
# same pixels), under callgrind, with the ratio. With --before REV the same
# is measured for the program as it was at git revision REV (built from
# that revision's files with today's benchmark) in the same run, and the
# ratios of before and after are printed side by side. A benchmark, not a
# test.
#   scripts/bench_minimal.sh [--before REV] [FILE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=
if [ "${1:-}" = --before ]; then before=$2; shift 2; fi
work=$(mktemp -d /tmp/pixmoor_minimal_XXXXXX)
trap 'rm -rf "$work"' EXIT

# Builds the benchmark of the tree at $1 into $2.
build_tree() {
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXMOOR_BENCH=ON >/dev/null
    cmake --build "$2" --target pixmoor_minimal_passes >/dev/null
}
build_tree "$root" "$root/build/instructions"
trees=(after)
if [ -n "$before" ]; then
    mkdir "$work/before"
    git -C "$root" archive "$before" | tar -x -C "$work/before"
    cp "$root/tests/bench/minimal_passes.cpp" "$work/before/tests/bench/"
    grep -q pixmoor_minimal_passes "$work/before/cmake/native.cmake" ||
        sed -i '/target_link_libraries(pixmoor_instructions pixmoor_bench_core)/a\    add_executable(pixmoor_minimal_passes tests/bench/minimal_passes.cpp)\n    target_link_libraries(pixmoor_minimal_passes pixmoor_bench_core)' \
            "$work/before/cmake/native.cmake"
    mkdir -p "$work/before/build"
    ln -s "$root/../shared" "$work/shared"
    build_tree "$work/before" "$work/before/build/instructions"
    trees=(before after)
fi

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    for f in "$root"/../shared/corpus/{spu,spc,sps,quantum_paint}/*; do [ -f "$f" ] && files+=("$f"); done
fi
for tree in "${trees[@]}"; do
    program=$root/build/instructions/pixmoor_minimal_passes
    [ "$tree" = before ] && program=$work/before/build/instructions/pixmoor_minimal_passes
    mkdir "$work/$tree.out"
    valgrind --tool=callgrind --instr-atstart=no --collect-atstart=yes --dump-instr=no \
             --callgrind-out-file="$work/$tree.out/cg.%p" "$program" "${files[@]}" \
             >"$work/$tree.tsv" 2>"$work/$tree.log" || { cat "$work/$tree.log"; exit 1; }
    for dump in "$work/$tree.out"/cg.*.*; do
        printf '%s\t%s\n' "$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")" \
                          "$(sed -n 's/^totals: //p' "$dump" | awk '{print $1}')"
    done >"$work/$tree.counts"
done

python3 - "$work" "${trees[@]}" <<'PY'
import os, sys
work, trees = sys.argv[1], sys.argv[2:]
counts, same = {}, {}
for tree in trees:
    counts[tree] = dict(l.rstrip("\n").split("\t", 1) for l in open(os.path.join(work, tree + ".counts"), encoding="latin-1") if "\t" in l)
    same[tree] = dict(l.rstrip("\n").split("\t") for l in open(os.path.join(work, tree + ".tsv"), encoding="latin-1"))
paths = list(same[trees[-1]])
head = "%-34s %11s" % ("file", "minimal")
for tree in trees:
    head += " %11s %7s" % (tree, "ratio")
if len(trees) == 2:
    head += " %12s" % "after/before"
print(head)
for path in paths:
    minimal = int(counts[trees[-1]].get("minimal " + path, 0))
    line = "%-34s %11d" % ("/".join(path.split("/")[-2:]), minimal)
    for tree in trees:
        n = int(counts[tree].get("pixmoor " + path, 0))
        mark = "" if same[tree].get(path) == "same" else "!"
        line += " %11d %6.2f%s" % (n, n / minimal if minimal else 0, mark or " ")
    if len(trees) == 2:
        b, a = int(counts["before"].get("pixmoor " + path, 0)), int(counts["after"].get("pixmoor " + path, 0))
        line += " %12.2f" % (a / b if b else 0)
    print(line)
print("ratio: the program's load against the minimal pass; ! marks a file whose pixels differ from the pass's")
PY
