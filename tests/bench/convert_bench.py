#!/usr/bin/env python3
"""Speed of pixmoor-convert against netpbm's converters, file for file.

    convert_bench.py CONVERTER CORPUS_DIR [--copies-at-least N] [--jobs 1,2,4,...]

Takes the corpus files that one of netpbm's ST readers reads (pi1toppm,
pi3topbm, neotoppm, pc1toppm, spctoppm, sputoppm, macptopbm) and that
pixmoor-convert converts too, repeats them
until there are at least N files, and converts that set to PNG twice: with
netpbm's pipeline (reader | pnmtopng), one file after another as a shell
runs it, and with pixmoor-convert -j 1. Then the converter again with more
workers, and over every corpus file it reads (all formats, repeated).

netpbm serves only as a speed and size baseline: its pictures are never
taken as the right answer (the test suite checks the pixels).

Prints CPU time (user + system of all processes, which a busy machine
changes little) and wall time per file, the PNG sizes of both for each
picture, and the machine's load average, which wall times depend on.
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

# netpbm's reader of each extension (lower case).
READERS = {
    "pi1": "pi1toppm", "pi3": "pi3topbm", "neo": "neotoppm", "pc1": "pc1toppm",
    "spc": "spctoppm", "spu": "sputoppm", "mac": "macptopbm",
}


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def timed(run):
    cpu, wall = children_cpu(), time.monotonic()
    result = run()
    return result, children_cpu() - cpu, time.monotonic() - wall


def netpbm_command(path, out):
    ext = path.rsplit(".", 1)[-1].lower()
    return "set -o pipefail; %s '%s' 2>/dev/null | pnmtopng 2>/dev/null > '%s'" % (READERS[ext], path, out)


def netpbm_png(path, out):
    return subprocess.run(["bash", "-c", netpbm_command(path, out)]).returncode == 0 and os.path.getsize(out) > 0


def corpus_files(corpus):
    files = []
    for folder, _, names in sorted(os.walk(corpus)):
        for name in sorted(names):
            if name.lower().endswith((".md", ".tsv")):
                continue
            files.append(os.path.join(folder, name))
    return files


def repeat_into(files, folder, at_least):
    """Copies of files under folder, each name unique ("0007_name_ext.ext"),
    until at least at_least; returns [(copy, original)]."""
    os.makedirs(folder)
    copies, n = [], 0
    while len(copies) < max(at_least, len(files)):
        for f in files:
            base = os.path.basename(f)
            stem, _, ext = base.rpartition(".")
            copy = os.path.join(folder, "%04d_%s_%s.%s" % (n, stem, ext, ext))
            shutil.copyfile(f, copy)
            copies.append((copy, f))
            n += 1
    return copies


def convert(converter, jobs, inputs, out):
    shutil.rmtree(out, ignore_errors=True)
    run = subprocess.run([converter, "--no-progress", "-j", str(jobs), "-o", out, inputs],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return run.stderr.strip().splitlines()[-1] if run.stderr.strip() else "?"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("converter")
    parser.add_argument("corpus")
    parser.add_argument("--copies-at-least", type=int, default=1000)
    parser.add_argument("--jobs", default="")
    args = parser.parse_args()
    cores = os.cpu_count() or 1
    jobs = [int(j) for j in args.jobs.split(",") if j] or sorted({1, 2, 4, 8, cores} & set(range(1, cores + 1)))

    work = tempfile.mkdtemp(prefix="pixmoor_convert_bench_")
    try:
        print("machine: %d cores, load average %.1f %.1f %.1f" % ((cores,) + os.getloadavg()))
        # The pictures netpbm reads, and each one's PNG from both programs.
        candidates = [f for f in corpus_files(args.corpus) if f.rsplit(".", 1)[-1].lower() in READERS]
        probe = os.path.join(work, "probe.png")
        readable = [f for f in candidates if netpbm_png(f, probe)]
        unique = os.path.join(work, "unique")
        theirs_unique = os.path.join(work, "unique_netpbm")
        ours_unique = os.path.join(work, "unique_ours")
        os.makedirs(theirs_unique)
        copies = repeat_into(readable, unique, 0)
        convert(args.converter, 1, unique, ours_unique)
        sizes = []  # (original, ours, netpbm)
        for copy, original in copies:
            stem = os.path.basename(copy).rpartition(".")[0]
            theirs = os.path.join(theirs_unique, stem + ".png")
            netpbm_png(copy, theirs)
            mine = os.path.join(ours_unique, stem + ".png")
            if os.path.exists(mine):
                sizes.append((original, os.path.getsize(mine), os.path.getsize(theirs)))
        both = sorted({original for original, _, _ in sizes})
        print("netpbm reads %d of the %d corpus files with a netpbm reader's extension; "
              "pixmoor-convert converts %d of those" % (len(readable), len(candidates), len(both)))

        # The timed set: the pictures both convert, repeated.
        timed_in = os.path.join(work, "in")
        timed_copies = repeat_into(both, timed_in, args.copies_at_least)
        count = len(timed_copies)
        netpbm_out = os.path.join(work, "netpbm_out")
        os.makedirs(netpbm_out)

        def run_netpbm():
            for i, (copy, _) in enumerate(timed_copies):
                netpbm_png(copy, os.path.join(netpbm_out, "%d.png" % i))
        _, n_cpu, n_wall = timed(run_netpbm)
        summary, o_cpu, o_wall = timed(lambda: convert(args.converter, 1, timed_in, os.path.join(work, "out")))
        print()
        print("%d files to PNG, one core          CPU ms/file  wall ms/file  files/s (wall)" % count)
        print("  netpbm (reader | pnmtopng)      %11.2f  %12.2f  %14.0f" % (1000 * n_cpu / count, 1000 * n_wall / count, count / n_wall))
        print("  pixmoor-convert -j 1            %11.2f  %12.2f  %14.0f   (%s)" % (1000 * o_cpu / count, 1000 * o_wall / count, count / o_wall, summary))
        print("  pixmoor-convert is %.1f times netpbm's throughput by CPU time, %.1f times by wall time"
              % (n_cpu / o_cpu, n_wall / o_wall))

        print()
        print("scaling with -j over the same %d files   wall s  files/s  speed-up" % count)
        base = None
        for j in jobs:
            summary, _, wall = timed(lambda: convert(args.converter, j, timed_in, os.path.join(work, "out")))
            base = base or wall
            print("  -j %-3d                                %7.3f  %7.0f  %8.2f" % (j, wall, count / wall, base / wall))

        # Every format the converter reads, repeated.
        everything = os.path.join(work, "all")
        all_copies = repeat_into(corpus_files(args.corpus), everything, args.copies_at_least)
        summary, a_cpu, a_wall = timed(lambda: convert(args.converter, 1, everything, os.path.join(work, "all_out")))
        print()
        print("every corpus file, %d copies, -j 1: %.2f CPU ms/file, %.2f wall ms/file (%s)"
              % (len(all_copies), 1000 * a_cpu / len(all_copies), 1000 * a_wall / len(all_copies), summary))

        print()
        print("PNG sizes, picture by picture           pixmoor  netpbm")
        larger = 0
        for original, mine, theirs in sizes:
            mark = "  larger" if mine > theirs else ""
            larger += mine > theirs
            print("  %-36s %8d %7d%s" % (os.path.relpath(original, args.corpus), mine, theirs, mark))
        print("  total %30s %8d %7d" % ("", sum(s[1] for s in sizes), sum(s[2] for s in sizes)))
        worst = max(((mine - theirs) / theirs, mine - theirs, original) for original, mine, theirs in sizes) if sizes else (0, 0, "")
        print("  %d of %d pictures larger than netpbm's; the most: %s, %d bytes (%.1f%%)"
              % (larger, len(sizes), os.path.relpath(worst[2], args.corpus) if worst[2] else "-", worst[1], 100 * worst[0]))
        print()
        print("machine: load average %.1f %.1f %.1f at the end" % os.getloadavg())
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
