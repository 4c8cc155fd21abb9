#!/usr/bin/env python3
"""Times zem10k against the least an atomic rewrite of its database costs.

zem10k reads the whole turn database and writes it back whole, through a temporary file that
is synced and renamed over the old one, so the least it can cost is what the same done by
copying costs. For each shape of game directory this script makes one with zem10k_generate,
then runs, in an order shuffled afresh in every round:

  tool     zem10k on the game directory, after the original database has been put back
           (the restore and a global sync are done before the clock starts);
  replace  cp of the same database to a temporary file beside an existing copy of it, sync of
           the temporary file, and mv over the copy, which frees the copy's blocks as zem10k's
           rename frees the old database: the headline baseline;
  cp       cp --reflink=never of the same database to a new file, then sync of that file;
  dd       dd bs=1M conv=fsync of the same database to a new file;
  memory   taking fresh memory of the database's size into use.

It reports medians, the median of the per-round ratios tool/replace, tool/cp and tool/dd, and
the tool's peak resident memory as a multiple of the database size.

Shapes:
  1  realistic: 2,000 turns of about 128 KiB in 10 to 30 chunks, one of them "MARK", and
     9,500 minefields with ids 501 to 10,000; 256 MiB in all
  2  the same shape at 32, 64, 128, 256 and 512 MiB
  3  32,267 minefields (ids 501 to 32,767) on a 1 MiB database, against the replacing copy of
     a database of the size the tool writes (the markers make it larger than the input)
  4  64 MiB of 10-byte chunks (100 to 300 per turn)

--smoke runs every shape at a tiny size with two rounds, to check that the benchmark works;
its figures mean nothing.
"""

import argparse
import json
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

MIB = 1 << 20
TURN_HEADER_BYTES = 116  # record tag, length and the 108-byte turn header
MAGIC_BYTES = 15
PLAYER = "3"


# ---- shapes


def realistic(size_mib, minefields=9500, turns_per_256_mib=2000):
    """Options for the realistic shape at a size: turns of about 128 KiB in 10 to 30 chunks."""
    turns = max(1, round(turns_per_256_mib * size_mib / 256))
    turn_bytes = (256 * MIB) // turns_per_256_mib - TURN_HEADER_BYTES
    return [
        "--turns", str(turns), "--turn-bytes", str(turn_bytes),
        "--chunks-min", "10", "--chunks-max", "30",
        "--minefields", str(minefields), "--first-id", "501",
    ]


def tiny_chunks(size_mib):
    """Options for turns of 100 to 300 chunks of 10 bytes each, about size_mib in all."""
    average_turn = TURN_HEADER_BYTES + 200 * (10 + 10)
    turns = max(1, (size_mib * MIB) // average_turn)
    return [
        "--turns", str(turns), "--chunk-bytes", "10",
        "--chunks-min", "100", "--chunks-max", "300",
        "--mark-chunks", "no", "--minefields", "9500", "--first-id", "501",
    ]


def small_database(minefields, size_mib=1):
    """Options for a database of size_mib in turns of 128 KiB, with the given minefields."""
    turns = max(1, size_mib * 8)
    turn_bytes = MIB // 8 - TURN_HEADER_BYTES
    return [
        "--turns", str(turns), "--turn-bytes", str(turn_bytes),
        "--chunks-min", "10", "--chunks-max", "30",
        "--minefields", str(minefields), "--first-id", "501",
    ]


ALL_IDS = 32767 - 501 + 1  # 32,267 minefields


# ---- running and timing


class BenchError(Exception):
    pass


# Seconds to wait after the global sync that ends each run's preparation, so that a disk that
# still works on what earlier runs wrote or freed is idle again when the clock starts.
SETTLE_SECONDS = 0.0


def settle():
    os.sync()
    if SETTLE_SECONDS > 0:
        time.sleep(SETTLE_SECONDS)


# A child forked from this script starts with the script's own resident pages, which its
# peak resident size then includes; GNU time forks from a small image, so its figure (%M, KiB)
# is the program's own. Without it the figures are a few MiB too high.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_timed(argv, stdout=subprocess.DEVNULL, measure_memory=False):
    """Runs argv; returns (wall seconds, peak resident bytes or None)."""
    memory_file = None
    if measure_memory and GNU_TIME:
        memory_file = Path(os.environ.get("TMPDIR", "/tmp")) / f"zem10k-bench-{os.getpid()}.rss"
        argv = [GNU_TIME, "-f", "%M", "-o", str(memory_file)] + argv
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        raise BenchError(f"{argv[0]} exited with {process.returncode}: {errors.strip()}")
    if not measure_memory:
        return wall, None
    if memory_file:
        peak_kib = int(memory_file.read_text().split()[-1])
        memory_file.unlink()
    else:
        peak_kib = usage.ru_maxrss  # KiB on Linux
    return wall, peak_kib * 1024


def generate(generator, directory, options, seed=1):
    if directory.exists():
        shutil.rmtree(directory)
    subprocess.run(
        [str(generator), "--out", str(directory), "--player", PLAYER, "--seed", str(seed)]
        + options,
        check=True, stdout=subprocess.DEVNULL)
    return directory / f"zem{PLAYER}.db"


class Game:
    """A generated game directory with a pristine copy of its database beside it."""

    def __init__(self, generator, directory, options):
        self.directory = directory
        self.database = generate(generator, directory, options)
        self.pristine = directory.parent / (directory.name + "-pristine.db")
        shutil.copyfile(self.database, self.pristine)
        self.size = self.pristine.stat().st_size
        self.log = directory.parent / (directory.name + ".out")

    def restore(self):
        shutil.copyfile(self.pristine, self.database)
        settle()

    def run_tool(self, tool):
        self.restore()
        with open(self.log, "wb") as out:
            wall, peak = run_timed([str(tool), PLAYER, str(self.directory) + "/"], stdout=out,
                                   measure_memory=True)
        last = self.log.read_bytes().splitlines()[-1:]
        if not last or not last[0].startswith(b"Writing "):
            raise BenchError(f"zem10k did not write {self.database}: {self.log.read_text()}")
        return wall, peak

    def remove(self):
        shutil.rmtree(self.directory, ignore_errors=True)
        for path in (self.pristine, self.log):
            path.unlink(missing_ok=True)


def copy_runner(kind, source, scratch, label):
    """A copy baseline: ("cp") cp then sync of the copy, ("dd") dd with conv=fsync, both to a
    new file, or ("replace") cp and sync to a new file that mv then renames over an existing
    copy of the database, which the rename frees, as zem10k's rename frees the old database."""
    target = scratch / f"{label}-copy-{kind}.db"
    temporary = scratch / f"{label}-copy-{kind}.tmp"

    def run():
        temporary.unlink(missing_ok=True)
        if kind == "replace":
            shutil.copyfile(source, target)
        else:
            target.unlink(missing_ok=True)
        settle()
        if kind == "dd":
            wall, _ = run_timed(["dd", f"if={source}", f"of={target}", "bs=1M", "conv=fsync",
                                 "status=none"])
        else:
            written = temporary if kind == "replace" else target
            wall, _ = run_timed(["cp", "--reflink=never", str(source), str(written)])
            wall += run_timed(["sync", str(written)])[0]
            if kind == "replace":
                wall += run_timed(["mv", str(temporary), str(target)])[0]
        if target.stat().st_size != source.stat().st_size:
            raise BenchError(f"{kind} copied {target} short")
        return wall, None

    def remove():
        target.unlink(missing_ok=True)
        temporary.unlink(missing_ok=True)

    return run, remove


def memory_runner(size):
    """Times taking `size` bytes of fresh memory into use, one write per page: what holding the
    whole database in memory costs at the least, beyond any copy."""
    def run():
        start = time.perf_counter()
        block = bytearray(size)
        pages = len(range(0, size, 4096))
        block[::4096] = b"\x01" * pages
        wall = time.perf_counter() - start
        del block
        return wall, None

    return run


def alternate(runners, rounds, warmup, order):
    """Runs each (name, run) once per round, in an order that `order` (a random.Random)
    shuffles afresh for every round, so that no run always follows the same neighbour."""
    results = {name: [] for name, _ in runners}
    peaks = {name: [] for name, _ in runners}
    for round_number in range(-warmup, rounds):
        shuffled = list(runners)
        order.shuffle(shuffled)
        for name, run in shuffled:
            wall, peak = run()
            if round_number >= 0:
                results[name].append(wall)
                if peak is not None:
                    peaks[name].append(peak)
    return results, peaks


def median(values):
    return statistics.median(values)


def paired_ratio(numerators, denominators):
    return median([a / b for a, b in zip(numerators, denominators)])


# ---- the shapes' sessions


def tool_versus_copy(shapes, tool, generator, scratch, rounds, warmup, order, versus=None):
    """Times the tool and the baselines on each (label, generator options) shape, all shapes'
    runs shuffled into the same rounds, so that a machine that gets busier or quieter meanwhile
    affects them alike. Returns one result per shape."""
    games, runners, removers = [], [], []
    try:
        for label, options in shapes:
            game = Game(generator, scratch / label, options)
            games.append(game)
            runners.append((f"{label} tool", lambda game=game: game.run_tool(tool)))
            if versus:
                runners.append((f"{label} versus", lambda game=game: game.run_tool(versus)))
            for kind in BASELINES:
                run, remove = copy_runner(kind, game.pristine, scratch, label)
                runners.append((f"{label} {kind}", run))
                removers.append(remove)
            runners.append((f"{label} memory", memory_runner(game.size)))
        times, peaks = alternate(runners, rounds, warmup, order)
    finally:
        for remove in removers:
            remove()
        for game in games:
            game.remove()
    results = []
    for (label, _), game in zip(shapes, games):
        result = {
            "label": label,
            "database_bytes": game.size,
            "rounds": rounds,
            "peak_bytes": max(peaks[f"{label} tool"]),
            "peak_per_byte": max(peaks[f"{label} tool"]) / game.size,
        }
        mine = {name[len(label) + 1:]: values for name, values in times.items()
                if name.startswith(label + " ")}
        for name, values in mine.items():
            result[f"{name}_s"] = median(values)
            result[f"{name}_times"] = values
        for kind in BASELINES:
            result[f"ratio_{kind}"] = paired_ratio(mine["tool"], mine[kind])
        if versus:
            result["ratio_versus"] = paired_ratio(mine["tool"], mine["versus"])
            result["versus_peak_bytes"] = max(peaks[f"{label} versus"])
        print_row(result)
        results.append(result)
    return results


# The copy baselines, the headline first: the atomic replace, then cp+sync and dd to a new
# file.
BASELINES = ("replace", "cp", "dd")


def print_row(r):
    print(f"  {r['label']:<14} {r['database_bytes'] / MIB:6.1f} MiB  tool {r['tool_s']:6.3f} s"
          f"  replace {r['replace_s']:6.3f} s  cp+sync {r['cp_s']:6.3f} s  dd {r['dd_s']:6.3f} s"
          f"  tool/replace {r['ratio_replace']:4.2f}  tool/cp {r['ratio_cp']:4.2f}"
          f"  tool/dd {r['ratio_dd']:4.2f}"
          f"  peak {r['peak_bytes'] / MIB:6.1f} MiB = {r['peak_per_byte']:4.2f} x db", flush=True)
    print(f"  {'':<14} fresh memory of the database's size: {r['memory_s']:6.3f} s;"
          f" replace + memory {r['replace_s'] + r['memory_s']:6.3f} s", flush=True)
    if "versus_s" in r:
        print(f"  {'':<14} versus build: {r['versus_s']:6.3f} s, tool/versus"
              f" {r['ratio_versus']:4.2f}, peak {r['versus_peak_bytes'] / MIB:6.1f} MiB ="
              f" {r['versus_peak_bytes'] / r['database_bytes']:4.2f} x db", flush=True)


def minefield_bound(tool, generator, scratch, size_mib, rounds, warmup, order, versus=None):
    """The tool with every high id against the replacing copy of a database of the size the
    tool writes: its markers make the output larger than the input, and writing those bytes
    is part of the least an atomic rewrite of the output costs."""
    game = Game(generator, scratch / "s3-all-ids", small_database(ALL_IDS, size_mib))
    output = scratch / "s3-output.db"
    removers = []
    try:
        game.run_tool(tool)
        shutil.copyfile(game.database, output)
        output_bytes = output.stat().st_size
        replace, remove = copy_runner("replace", output, scratch, "s3")
        removers.append(remove)
        runners = [("tool", lambda: game.run_tool(tool)), ("replace", replace)]
        if versus:
            runners.append(("versus", lambda: game.run_tool(versus)))
        times, peaks = alternate(runners, rounds, warmup, order)
    finally:
        for remove in removers:
            remove()
        game.remove()
        output.unlink(missing_ok=True)
    result = {
        "database_bytes": game.size,
        "output_bytes": output_bytes,
        "rounds": rounds,
        "tool_s": median(times["tool"]),
        "replace_s": median(times["replace"]),
        "ratio": paired_ratio(times["tool"], times["replace"]),
        "ratio_of_medians": median(times["tool"]) / median(times["replace"]),
        "peak_bytes": max(peaks["tool"]),
        "tool_times": times["tool"],
        "replace_times": times["replace"],
    }
    print(f"  {game.size / MIB:.2f} MiB database, {result['output_bytes'] / MIB:.2f} MiB"
          f" written: {ALL_IDS} minefields {result['tool_s'] * 1000:.1f} ms, replace of the"
          f" output's size {result['replace_s'] * 1000:.1f} ms, ratio {result['ratio']:.3f}"
          f" (of medians {result['ratio_of_medians']:.3f});"
          f" peak {result['peak_bytes'] / MIB:.1f} MiB", flush=True)
    if versus:
        result["versus_ratio"] = paired_ratio(times["versus"], times["replace"])
        result["versus_peak_bytes"] = max(peaks["versus"])
        print(f"  versus build: {median(times['versus']) * 1000:.1f} ms,"
              f" ratio {result['versus_ratio']:.3f};"
              f" peak {result['versus_peak_bytes'] / MIB:.1f} MiB", flush=True)
    return result


# ---- the report


def check(name, met, text):
    return {"target": name, "met": bool(met), "figure": text}


def targets(results):
    found = []
    if "1" in results:
        r = results["1"]
        limit = 1.05 * r["database_bytes"] + 8 * MIB
        found.append(check("shape 1 time <= 1.2 x replace", r["ratio_replace"] <= 1.2,
                           f"{r['ratio_replace']:.2f} x (cp+sync: {r['ratio_cp']:.2f} x)"))
        if "ratio_versus" in r:
            found.append(check("shape 1 time <= 0.75 x the versus build",
                               r["ratio_versus"] <= 0.75, f"{r['ratio_versus']:.2f} x"))
        found.append(check("shape 1 peak <= 1.05 x db + 8 MiB", r["peak_bytes"] <= limit,
                           f"{r['peak_bytes'] / MIB:.1f} MiB, limit {limit / MIB:.1f} MiB"))
    if "2" in results and len(results["2"]) > 1:
        per_mib = [row["tool_s"] / (row["database_bytes"] / MIB) for row in results["2"]]
        spread = max(per_mib) / min(per_mib)
        found.append(check("shape 2 time per MiB, largest over smallest, <= 1.15",
                           spread <= 1.15,
                           f"{spread:.3f} ({min(per_mib) * 1000:.2f} to"
                           f" {max(per_mib) * 1000:.2f} ms per MiB)"))
    if "3" in results:
        r = results["3"]
        found.append(check("shape 3 <= 1.25 x replace of the output's size", r["ratio"] <= 1.25,
                           f"{r['ratio']:.3f}"))
    if "4" in results:
        r = results["4"]
        found.append(check("shape 4 peak < 24 bytes per byte", r["peak_per_byte"] < 24,
                           f"{r['peak_per_byte']:.2f}"))
    found.extend(no_worse_than_versus(results))
    return found


# How much slower than the versus build a shape other than shape 1 may measure and still count
# as no slower: the spread that the same build shows from one run of the benchmark to the next.
VERSUS_NOISE = 1.05
# Likewise for peak memory, which differs by a few pages from run to run.
VERSUS_MEMORY_NOISE = 1.01


def no_worse_than_versus(results):
    """The shapes other than shape 1, each no slower and no bigger than the versus build."""
    rows = [(f"shape 2 at {row['size_mib']} MiB", row["ratio_versus"], row)
            for row in results.get("2", []) if "ratio_versus" in row]
    if "3" in results and "versus_ratio" in results["3"]:
        r = results["3"]
        rows.append(("shape 3", r["ratio"] / r["versus_ratio"], r))
    if "4" in results and "ratio_versus" in results["4"]:
        rows.append(("shape 4", results["4"]["ratio_versus"], results["4"]))
    found = []
    for name, ratio, r in rows:
        peak, old_peak = r["peak_bytes"], r["versus_peak_bytes"]
        found.append(check(
            f"{name} no slower and no bigger than the versus build"
            f" (noise {VERSUS_NOISE:.2f} x, {VERSUS_MEMORY_NOISE:.2f} x)",
            ratio <= VERSUS_NOISE and peak <= VERSUS_MEMORY_NOISE * old_peak,
            f"{ratio:.2f} x, peak {peak / MIB:.1f} against {old_peak / MIB:.1f} MiB"))
    return found


def huge_page_setting():
    """The machine's transparent-huge-page mode, the bracketed word of the kernel's setting."""
    try:
        text = Path("/sys/kernel/mm/transparent_hugepage/enabled").read_text()
    except OSError:
        return "unknown (no /sys/kernel/mm/transparent_hugepage/enabled)"
    chosen = [word[1:-1] for word in text.split() if word.startswith("[")]
    return chosen[0] if chosen else text.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path, help="build directory with zem10k and zem10k_generate")
    parser.add_argument("--shapes", default="1,2,3,4", help="comma-separated shapes (default all)")
    parser.add_argument("--rounds", type=int, default=9, help="timed rounds per shape (default 9)")
    parser.add_argument("--bound-rounds", type=int, default=31,
                        help="timed rounds for shape 3, whose runs are short (default 31)")
    parser.add_argument("--scratch", type=Path,
                        help="where the game directories go (default BUILD/bench-scratch)")
    parser.add_argument("--sizes", default="32,64,128,256,512",
                        help="shape 2 sizes in MiB (default 32,64,128,256,512)")
    parser.add_argument("--json", type=Path, help="also write the figures to this file")
    parser.add_argument("--settle", type=float, default=0.0, metavar="SECONDS",
                        help="pause after preparing each run, before the clock starts"
                             " (default 0)")
    parser.add_argument("--versus", type=Path, metavar="OTHER_BUILD",
                        help="also time the zem10k of another build directory, alternating"
                             " (to measure a change)")
    parser.add_argument("--order-seed", type=int, metavar="N",
                        help="seed of the shuffled order of the runs in each round (default:"
                             " a fresh one, printed)")
    parser.add_argument("--smoke", action="store_true",
                        help="every shape at a tiny size, two rounds: checks the benchmark runs")
    args = parser.parse_args()

    global SETTLE_SECONDS
    SETTLE_SECONDS = 0.0 if args.smoke else args.settle
    build = args.build.resolve()
    suffix = ".exe" if platform.system() == "Windows" else ""
    tool = build / f"zem10k{suffix}"
    generator = build / f"zem10k_generate{suffix}"
    versus = args.versus.resolve() / f"zem10k{suffix}" if args.versus else None
    for program in (tool, generator) + ((versus,) if versus else ()):
        if not program.is_file():
            sys.exit(f"bench: {program} is missing; build it first "
                     "(cmake --preset release && cmake --build --preset release)")
    scratch = (args.scratch or build / "bench-scratch").resolve()
    source = Path(__file__).resolve().parent.parent
    if scratch == source or source in scratch.parents and (source / "build") not in scratch.parents:
        sys.exit(f"bench: the scratch directory {scratch} lies inside the source tree")
    shapes = [s.strip() for s in args.shapes.split(",") if s.strip()]
    sizes = [int(s) for s in args.sizes.split(",")]

    rounds, bound_rounds, warmup = args.rounds, args.bound_rounds, 1
    shape1_mib, shape4_mib, shape3_mib = 256, 64, 1
    if args.smoke:
        rounds, bound_rounds, warmup = 2, 2, 0
        shape1_mib, shape4_mib, sizes = 2, 1, [1, 2]

    largest = max(shape1_mib if "1" in shapes else 0, shape4_mib if "4" in shapes else 0,
                  sum(sizes) if "2" in shapes else 0, shape3_mib)
    scratch.mkdir(parents=True, exist_ok=True)
    free = shutil.disk_usage(scratch).free
    needed = 6 * largest * MIB  # database, pristine copy, temporary file, two copies, slack
    if free < needed:
        sys.exit(f"bench: {scratch} has {free / MIB:.0f} MiB free, the shapes need"
                 f" about {needed / MIB:.0f} MiB")

    order_seed = args.order_seed
    if order_seed is None:
        order_seed = random.SystemRandom().randrange(1 << 32)
    order = random.Random(order_seed)

    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    print(f"zem10k benchmark: {tool}; {started}")
    print(f"transparent huge pages: {huge_page_setting()}")
    print(f"scratch {scratch}; {os.cpu_count()} cpus; {rounds} rounds per shape,"
          f" {warmup} warm-up round{'s' if warmup != 1 else ''}; order seed {order_seed}"
          f" (--order-seed {order_seed} repeats the order)")
    results = {}
    try:
        if "1" in shapes:
            print(f"shape 1: realistic, {shape1_mib} MiB")
            results["1"] = tool_versus_copy([("s1-realistic", realistic(shape1_mib))], tool,
                                            generator, scratch, rounds, warmup, order, versus)[0]
        if "2" in shapes:
            print(f"shape 2: scaling, {', '.join(map(str, sizes))} MiB, shuffled into the same rounds")
            rows = tool_versus_copy([(f"s2-{size}MiB", realistic(size)) for size in sizes], tool,
                                    generator, scratch, rounds, warmup, order, versus)
            for size, row in zip(sizes, rows):
                row["size_mib"] = size
                row["tool_ms_per_mib"] = 1000 * row["tool_s"] / (row["database_bytes"] / MIB)
                row["replace_ms_per_mib"] = 1000 * row["replace_s"] / (row["database_bytes"] / MIB)
                row["cp_ms_per_mib"] = 1000 * row["cp_s"] / (row["database_bytes"] / MIB)
                print(f"    {size:4d} MiB: tool {row['tool_ms_per_mib']:.2f} ms/MiB,"
                      f" replace {row['replace_ms_per_mib']:.2f} ms/MiB,"
                      f" cp+sync {row['cp_ms_per_mib']:.2f} ms/MiB")
            results["2"] = rows
        if "3" in shapes:
            print(f"shape 3: the minefield bound, {shape3_mib} MiB database")
            results["3"] = minefield_bound(tool, generator, scratch, shape3_mib, bound_rounds,
                                           warmup, order, versus)
        if "4" in shapes:
            print(f"shape 4: 10-byte chunks, {shape4_mib} MiB")
            results["4"] = tool_versus_copy([("s4-tiny-chunks", tiny_chunks(shape4_mib))], tool,
                                            generator, scratch, rounds, warmup, order, versus)[0]
    except (BenchError, subprocess.CalledProcessError) as error:
        sys.exit(f"bench: {error}")

    if args.smoke:
        print("smoke run: every step worked; its sizes are too small for the targets to mean"
              " anything, so they are not judged")
    else:
        print("targets")
        for t in targets(results):
            print(f"  {'met   ' if t['met'] else 'MISSED'} {t['target']}: {t['figure']}")
    if args.json:
        args.json.write_text(json.dumps(
            {"started": started, "cpus": os.cpu_count(), "order_seed": order_seed,
             "transparent_huge_pages": huge_page_setting(),
             "results": results,
             "targets": [] if args.smoke else targets(results)}, indent=1))
    try:
        scratch.rmdir()  # only when nothing else was left there
    except OSError:
        pass


if __name__ == "__main__":
    main()
