#!/usr/bin/env bash
# Prints the instructions one load of a file already in memory costs
# (callgrind, core built at -O2 without sanitizers), per file and per
# format, for the bundled samples, the files of ../shared/corpus and, for
# formats the corpus lacks (a mural with its palette, a NeoChrome animation
# with its background), files the harness builds, with the budget of each
# format where it has one. The count of every file
# lands in build/instructions/per_file.tsv, the picture hashes (to compare
# the decodes of two builds) in build/instructions/pictures.tsv.
#   scripts/instructions.sh [FILE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=$root/build/instructions
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXMOOR_BENCH=ON >/dev/null
cmake --build "$build" --target pixmoor_instructions >/dev/null

work=$(mktemp -d /tmp/pixmoor_instructions_XXXXXX)
trap 'rm -rf "$work"' EXIT

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    for f in "$root"/samples/*.pi? "$root"/../shared/corpus/*/*; do
        [ -f "$f" ] && case "$f" in *.md|*.tsv) ;; *) files+=("$f") ;; esac
    done
    mkdir "$work/built"
    mapfile -t built < <("$build/pixmoor_instructions" --write-built "$work/built")
    [ ${#built[@]} -eq 2 ] || { echo "instructions.sh: the built files were not written" >&2; exit 1; }
    files+=("${built[@]}")
fi
valgrind --tool=callgrind --instr-atstart=no --collect-atstart=yes --dump-instr=no \
         --callgrind-out-file="$work/out.%p" "$build/pixmoor_instructions" "${files[@]}" \
         >"$work/files.tsv" 2>"$work/valgrind.log" || { cat "$work/valgrind.log"; exit 1; }

# Each dump holds one counted load: its description names the file, its
# totals line the instructions.
for dump in "$work"/out.*.*; do
    desc=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    total=$(sed -n 's/^totals: //p' "$dump" | awk '{print $1}')
    printf '%s\t%s\n' "$desc" "$total"
done >"$work/counts.tsv"
cp "$work/files.tsv" "$build/pictures.tsv"

python3 - "$work/files.tsv" "$work/counts.tsv" "$build/per_file.tsv" <<'PY'
import sys
counts = dict(line.rstrip("\n").split("\t", 1) for line in open(sys.argv[2], encoding="latin-1") if "\t" in line)
budgets = {
    "Degas low": 280000, "NeoChrome low": 280000, "Degas medium": 300000, "Degas high": 64000,
    "Degas Elite low": 280000, "Degas Elite medium": 300000, "Degas Elite high": 64000,
    "Degas Elite (packed) low": 900000, "Tiny low": 500000,
    "Spectrum 512": 2900000, "Spectrum 512 (compressed)": 4000000, "Spectrum 512 (smooshed)": 4000000,
}
# Budgets in instructions per shown pixel, for the formats of any size:
# planar and run-length pictures, measured over the pictures of at least
# a screen's 64000 pixels (below that the load's fixed cost, some 15000
# instructions of rules, header and DIB section, is what a small icon
# spends).
# An IFF picture with raster palettes (a palette per line) is shown at 24
# bits and named without a resolution; its budget is that of the formats
# with a palette per line.
pixel_budgets = {"GEM Image": 10, "IFF ILBM ": 10, "IFF ILBM": 40, "STAD": 10, "CrackArt": 10}
# The many-coloured pictures (a palette per line, or colours along it) and
# the planar and run-length ones beside them.
pixel_budgets.update({"PhotoChrome": 40, "QuantumPaint": 40, "Spectrum 512 (extended)": 40, "MultiPalette": 40,
                      "Paintworks": 10, "ComputerEyes": 10})
pixel_budgets.update({"Imagic": 10})
least_pixels = 64000
worst = {}
rows = {}
for line in open(sys.argv[1]):
    parts = line.rstrip("\n").split("\t")
    if len(parts) < 4 or parts[2] != "shown":
        continue
    path, fmt = parts[0], parts[1]
    n = int(counts.get(path, "0"))
    rows.setdefault(fmt, []).append((n, path))
    pixels = int(parts[4]) if len(parts) > 4 and parts[4].isdigit() else 0
    if pixels >= least_pixels:
        worst[fmt] = max(worst.get(fmt, 0.0), n / pixels)
print("%-28s %5s %11s %11s %11s %11s %9s" % ("format", "files", "least", "median", "most", "budget", "most/px"))
for fmt in sorted(rows):
    ns = sorted(n for n, _ in rows[fmt])
    budget = budgets.get(fmt)
    mark = "" if budget is None else ("" if ns[-1] <= budget else "  over")
    family = next((f for f in pixel_budgets if fmt.startswith(f)), None)
    if family:
        budget = "%d/px" % pixel_budgets[family]
        mark = "" if worst.get(fmt, 0) <= pixel_budgets[family] else "  over"
    print("%-28s %5d %11d %11d %11d %11s %9.2f%s" % (fmt, len(ns), ns[0], ns[len(ns) // 2], ns[-1],
          budget if budget else "-", worst.get(fmt, 0.0), mark))
# The unpackers: instructions per unpacked byte, beside a plain copy of
# the same bytes.
packed = {}
for line in open(sys.argv[1]):
    parts = line.rstrip("\n").split("\t")
    if len(parts) == 4 and parts[0] == "#unpack":
        path, packer, size = parts[1], parts[2], int(parts[3])
        unpack, copy = int(counts.get("unpack " + path, "0")), int(counts.get("copy " + path, "0"))
        if size:
            packed.setdefault(packer, []).append((unpack / size, copy / size, size))
if packed:
    print()
    print("%-16s %5s %12s %12s %12s %12s" % ("unpacker", "files", "bytes", "per byte", "most", "copy/byte"))
    for packer in sorted(packed):
        ratios = sorted(packed[packer])
        print("%-16s %5d %12d %12.1f %12.1f %12.2f" % (packer, len(ratios), sum(r[2] for r in ratios),
              ratios[len(ratios) // 2][0], ratios[-1][0], ratios[len(ratios) // 2][1]))
# The packed Degas Elite loads beside the minimal pass over the same file
# (tests/bench/instructions.cpp), which must give the same pixels.
minimal = []
for line in open(sys.argv[1]):
    parts = line.rstrip("\n").split("\t")
    if len(parts) == 3 and parts[0] == "#minimal":
        load, floor = int(counts.get(parts[1], "0")), int(counts.get("minimal " + parts[1], "0"))
        if floor:
            minimal.append((load / floor, load, floor, parts[2], parts[1]))
if minimal:
    print()
    print("%-44s %11s %11s %7s %s" % ("packed Degas Elite", "load", "minimal", "ratio", "pixels"))
    for ratio, load, floor, same, path in sorted(minimal):
        print("%-44s %11d %11d %7.2f %s" % (path[-44:], load, floor, ratio, same))
with open(sys.argv[3], "w") as out:
    for fmt in sorted(rows):
        for n, path in sorted(rows[fmt]):
            out.write("%s\t%d\t%s\n" % (fmt, n, path))
PY
