#!/usr/bin/env python3
"""Times zem10k against the least an atomic rewrite of its database costs.

zem10k reads the whole turn database and writes it back whole, through a temporary file that
is synced and renamed over the old one, so the least it can cost is what the same done by
copying costs. For each shape of game directory this script makes one with zem10k_generate,
then runs, in an order shuffled afresh in every round:

  tool     zem10k on the game directory, after the original database has been put back
           (the restore and a global sync are done before the clock starts);
  versus   the zem10k of each --versus build, likewise;
  replace  cp of the same database to a temporary file beside an existing copy of it, sync of
           the temporary file, mv over the copy, which frees the copy's blocks as zem10k's
           rename frees the old database, and sync of the directory, as zem10k syncs it: the
           headline baseline;
  memory   taking fresh memory of the database's size into use, in a process of its own;
and with --baselines replace,cp,dd also
  cp       cp --reflink=never of the same database to a new file, then sync of that file;
  dd       dd bs=1M conv=fsync of the same database to a new file.

Each database has rounds of its own, and the memory runs rounds of their own after them, as a
player's run once a turn meets a machine that has not just run the other sizes: shape 2's
headline. With --rounds-of mixed (or both, the default) shape 2's sizes and memory runs also
share rounds, as the benchmark ran before; those figures are for comparison.

Every run waits --settle seconds (default 4) after its preparation before the clock starts, so
that it meets memory and a disk that nothing touched for a while, as a player's run once a turn
does; --settle 0 times the runs right after one another (warm).

It reports medians, the median of the per-round ratios tool/replace, tool/versus and
tool/(replace + memory), and the tool's peak resident memory as a multiple of the database
size.

Shapes:
  1  realistic: 2,000 turns of about 128 KiB in 10 to 30 chunks, one of them "MARK", and
     9,500 minefields with ids 501 to 10,000; 256 MiB in all (not run unless asked: shape 2
     holds it at 256 MiB)
  2  the same shape at 1, 16, 48 and 256 MiB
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
import shlex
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
# still works on what earlier runs wrote or freed is idle again when the clock starts, and so
# that memory that earlier runs gave back is no longer at hand, as for a player's run once a
# turn: memory that a process gave back moments ago is much cheaper to take again.
SETTLE_SECONDS = 4.0


# The emulator that runs the programs of a build for another processor (qemu-user, say), as
# --emulator names it; empty for a build of this machine. Times taken under it mean nothing.
EMULATOR = []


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
        EMULATOR + [str(generator), "--out", str(directory), "--player", PLAYER, "--seed", str(seed)]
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
            wall, peak = run_timed(EMULATOR + [str(tool), PLAYER, str(self.directory) + "/"], stdout=out,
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
    copy of the database, which the rename frees, as zem10k's rename frees the old database,
    and a sync of the directory, which zem10k does after its rename too."""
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
                wall += run_timed(["sync", str(scratch)])[0]
        if target.stat().st_size != source.stat().st_size:
            raise BenchError(f"{kind} copied {target} short")
        return wall, None

    def remove():
        target.unlink(missing_ok=True)
        temporary.unlink(missing_ok=True)

    return run, remove


# Taking fresh memory into use, timed inside a process of its own, as the tool's run is one:
# in this script's process the C library hands a block below its mmap threshold (which it
# raises, up to 32 MiB, each time a larger block is freed) out of memory that an earlier run
# freed and the process still holds, which costs a fraction of fresh memory (16 MiB: about
# 1 ms against 7 to 9). A fresh process maps every block of 128 KiB or more afresh. The child
# prints the seconds that taking the block and writing once per 4 KiB page took; starting it
# is not timed.
FRESH_MEMORY = """
import sys, time
size = int(sys.argv[1])
start = time.perf_counter()
block = bytearray(size)
block[::4096] = b"\\x01" * len(range(0, size, 4096))
print(time.perf_counter() - start)
"""


def memory_runner(size):
    """Times taking `size` bytes of fresh memory into use, one write per page, in a fresh
    process: what holding the whole database in memory costs at the least, beyond any copy.
    It pauses as the other runs do, so that the memory is as fresh as theirs."""
    def run():
        settle()
        child = subprocess.run([sys.executable, "-c", FRESH_MEMORY, str(size)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        if child.returncode != 0:
            raise BenchError(f"taking {size} bytes of memory in a process of its own failed:"
                             f" {child.stderr.decode(errors='replace').strip()}")
        return float(child.stdout), None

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


def versus_names(versus):
    """The run names of the --versus builds: versus, versus2, versus3 and so on."""
    return ["versus" if i == 0 else f"versus{i + 1}" for i in range(len(versus or []))]


def tool_versus_copy(shapes, tool, generator, scratch, rounds, warmup, order, versus=None,
                     baselines=("replace",), memory_apart=False):
    """Times the tool and the baselines on each (label, generator options) shape, all shapes'
    runs shuffled into the same rounds, so that a machine that gets busier or quieter meanwhile
    affects them alike. With memory_apart, taking fresh memory is timed in rounds of its own
    after the others. Returns one result per shape."""
    games, runners, removers, apart = [], [], [], []
    try:
        for label, options in shapes:
            game = Game(generator, scratch / label, options)
            games.append(game)
            runners.append((f"{label} tool", lambda game=game: game.run_tool(tool)))
            for name, other in zip(versus_names(versus), versus or []):
                runners.append((f"{label} {name}", lambda game=game, other=other:
                                game.run_tool(other)))
            for kind in baselines:
                run, remove = copy_runner(kind, game.pristine, scratch, label)
                runners.append((f"{label} {kind}", run))
                removers.append(remove)
            (apart if memory_apart else runners).append((f"{label} memory",
                                                         memory_runner(game.size)))
        times, peaks = alternate(runners, rounds, warmup, order)
        if apart:
            times.update(alternate(apart, rounds, warmup, order)[0])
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
        for kind in baselines:
            result[f"ratio_{kind}"] = paired_ratio(mine["tool"], mine[kind])
        result["ratio_floor"] = median([t / (r + m) for t, r, m in
                                        zip(mine["tool"], mine["replace"], mine["memory"])])
        for name in versus_names(versus):
            result[f"ratio_{name}"] = paired_ratio(mine["tool"], mine[name])
            result[f"{name}_peak_bytes"] = max(peaks[f"{label} {name}"])
        print_row(result, versus_names(versus))
        results.append(result)
    return results


# The copy baselines, the headline first: the atomic replace, then cp+sync and dd to a new
# file (these two only when asked: they are no target's baseline, and with pauses every run
# costs seconds).
BASELINES = ("replace", "cp", "dd")


def print_row(r, versus):
    line = (f"  {r['label']:<14} {r['database_bytes'] / MIB:6.1f} MiB  tool {r['tool_s']:6.3f} s"
            f"  replace {r['replace_s']:6.3f} s  tool/replace {r['ratio_replace']:4.2f}")
    if "cp_s" in r:
        line += f"  cp+sync {r['cp_s']:6.3f} s  tool/cp {r['ratio_cp']:4.2f}"
    if "dd_s" in r:
        line += f"  dd {r['dd_s']:6.3f} s  tool/dd {r['ratio_dd']:4.2f}"
    print(line + f"  peak {r['peak_bytes'] / MIB:6.1f} MiB = {r['peak_per_byte']:4.2f} x db",
          flush=True)
    print(f"  {'':<14} fresh memory of the database's size: {r['memory_s']:6.3f} s;"
          f" replace + memory {r['replace_s'] + r['memory_s']:6.3f} s;"
          f" tool/(replace + memory) {r['ratio_floor']:4.2f}", flush=True)
    for name in versus:
        print(f"  {'':<14} {name} build: {r[name + '_s']:6.3f} s, tool/{name}"
              f" {r['ratio_' + name]:4.2f}, peak {r[name + '_peak_bytes'] / MIB:6.1f} MiB ="
              f" {r[name + '_peak_bytes'] / r['database_bytes']:4.2f} x db", flush=True)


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
        for name, other in zip(versus_names(versus), versus or []):
            runners.append((name, lambda other=other: game.run_tool(other)))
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
    for name in versus_names(versus):
        result[f"{name}_s"] = median(times[name])
        result[f"{name}_times"] = times[name]
        result[f"{name}_ratio"] = paired_ratio(times[name], times["replace"])
        result[f"ratio_{name}"] = paired_ratio(times["tool"], times[name])
        result[f"{name}_peak_bytes"] = max(peaks[name])
        print(f"  {name} build: {median(times[name]) * 1000:.1f} ms,"
              f" ratio {result[name + '_ratio']:.3f}, tool/{name} {result['ratio_' + name]:.3f};"
              f" peak {result[name + '_peak_bytes'] / MIB:.1f} MiB", flush=True)
    return result


# ---- the report


def check(name, met, text):
    return {"target": name, "met": bool(met), "figure": text}


# The databases from which reading and writing them are most of a run: shape 2's 48 MiB (a few
# bytes short of it) and more.
LARGE_BYTES = 32 * MIB


# How much slower than a versus build a database of each size may be, cold: a large one no
# slower at all; a smaller one, where starting the process is much of the run, within 5 %.
def versus_limit(database_bytes):
    return 1.00 if database_bytes >= LARGE_BYTES else 1.05


# The aims beside the targets: faster than a versus build by 5 % at one size or more, and at
# most 15 % above the least a run within the program's design costs, the replacing copy and
# taking the database's size of fresh memory into use, for the large databases.
AIM_VERSUS = 0.95
AIM_FLOOR = 1.15


def timed_rows(results):
    """(name, result) of every timed database of the realistic shapes."""
    rows = []
    if "1" in results:
        rows.append(("shape 1", results["1"]))
    for row in results.get("2", []):
        rows.append((f"shape 2 at {row['size_mib']} MiB", row))
    return rows


def targets(results, versus_labels):
    found = []
    rows = timed_rows(results)
    for name, r in rows:
        limit = 1.05 * r["database_bytes"] + 8 * MIB
        found.append(check(f"{name} peak <= 1.05 x db + 8 MiB", r["peak_bytes"] <= limit,
                           f"{r['peak_bytes'] / MIB:.1f} MiB, limit {limit / MIB:.1f} MiB"))
    for run, label in versus_labels.items():
        for name, r in rows:
            if f"ratio_{run}" not in r:
                continue
            limit = versus_limit(r["database_bytes"])
            found.append(check(f"{name} <= {limit:.2f} x {label}", r[f"ratio_{run}"] <= limit,
                               f"{r[f'ratio_{run}']:.2f} x"))
        found.extend(no_worse_than_versus(results, run, label))
    if "3" in results:
        r = results["3"]
        found.append(check("shape 3 <= 1.25 x replace of the output's size", r["ratio"] <= 1.25,
                           f"{r['ratio']:.3f}"))
    if "4" in results:
        r = results["4"]
        found.append(check("shape 4 peak < 24 bytes per byte", r["peak_per_byte"] < 24,
                           f"{r['peak_per_byte']:.2f}"))
    return found


def aims(results, versus_labels):
    found = []
    rows = timed_rows(results)
    for run, label in versus_labels.items():
        ratios = [(r[f"ratio_{run}"], name) for name, r in rows if f"ratio_{run}" in r]
        if ratios:
            best, where = min(ratios)
            found.append(check(f"<= {AIM_VERSUS:.2f} x {label} at one size or more",
                               best <= AIM_VERSUS, f"best {best:.2f} x ({where})"))
    for name, r in rows:
        if r["database_bytes"] >= LARGE_BYTES:
            found.append(check(f"{name} <= {AIM_FLOOR:.2f} x (replace + memory)",
                               r["ratio_floor"] <= AIM_FLOOR, f"{r['ratio_floor']:.2f} x"))
    return found


# How much slower than the versus build shapes 3 and 4 may measure and still count as no
# slower: the spread that the same build shows from one run of the benchmark to the next.
VERSUS_NOISE = 1.05
# Likewise for peak memory, which differs by a few pages from run to run.
VERSUS_MEMORY_NOISE = 1.01


def no_worse_than_versus(results, run, label):
    """Shapes 3 and 4, each no slower and no bigger than a versus build."""
    rows = []
    if "3" in results and f"{run}_ratio" in results["3"]:
        r = results["3"]
        rows.append(("shape 3", r["ratio"] / r[f"{run}_ratio"], r))
    if "4" in results and f"ratio_{run}" in results["4"]:
        rows.append(("shape 4", results["4"][f"ratio_{run}"], results["4"]))
    found = []
    for name, ratio, r in rows:
        peak, old_peak = r["peak_bytes"], r[f"{run}_peak_bytes"]
        found.append(check(
            f"{name} no slower and no bigger than {label}"
            f" (noise {VERSUS_NOISE:.2f} x, {VERSUS_MEMORY_NOISE:.2f} x)",
            ratio <= VERSUS_NOISE and peak <= VERSUS_MEMORY_NOISE * old_peak,
            f"{ratio:.2f} x, peak {peak / MIB:.1f} against {old_peak / MIB:.1f} MiB"))
    return found


def scaling_rows(sizes, rows):
    """Shape 2's results, each with its size and its time per MiB."""
    for size, row in zip(sizes, rows):
        row["size_mib"] = size
        row["tool_ms_per_mib"] = 1000 * row["tool_s"] / (row["database_bytes"] / MIB)
        row["replace_ms_per_mib"] = 1000 * row["replace_s"] / (row["database_bytes"] / MIB)
        print(f"    {size:4d} MiB: tool {row['tool_ms_per_mib']:.2f} ms/MiB,"
              f" replace {row['replace_ms_per_mib']:.2f} ms/MiB")
    return rows


def draw_picture(rows, picture, started, settle):
    """Draws shape 2's time against database size, the tool beside the floor (replace +
    memory), with gnuplot into the SVG file `picture`, beside the data it was drawn from
    (`picture` with .dat for .svg). gnuplot (Debian: gnuplot-nox) is needed by the picture
    alone: without it the data is written and the picture is skipped with a line that says so."""
    picture.parent.mkdir(parents=True, exist_ok=True)
    data = picture.with_suffix(".dat")
    lines = [f"# zem10k benchmark, shape 2, each size in rounds of its own; {started};"
             f" {settle:g} s pause before each run; medians in ms",
             "# MiB tool replace memory replace+memory"]
    for r in rows:
        ms = {name: 1000 * r[f"{name}_s"] for name in ("tool", "replace", "memory")}
        lines.append(f"{r['database_bytes'] / MIB:.1f} {ms['tool']:.2f} {ms['replace']:.2f}"
                     f" {ms['memory']:.2f} {ms['replace'] + ms['memory']:.2f}")
    data.write_text("\n".join(lines) + "\n")
    gnuplot = shutil.which("gnuplot")
    if gnuplot is None:
        print(f"picture: gnuplot not found (Debian: gnuplot-nox), so {picture} was not drawn;"
              f" its data is in {data}", flush=True)
        return
    script = "\n".join([
        "set terminal svg size 640,400 font 'sans,11' background rgb 'white'",
        f"set output '{picture}'",
        f"set title 'zem10k against the floor, {'cold' if settle > 0 else 'warm'} ({started})'",
        "set logscale xy",
        "set xlabel 'database size (MiB)'",
        "set ylabel 'time of one run (ms, median)'",
        "set key top left",
        "set grid",
        f"plot '{data}' using 1:2 with linespoints linewidth 2 title 'zem10k', \\",
        f"     '{data}' using 1:5 with linespoints dashtype 2 title 'floor: replace + memory', \\",
        f"     '{data}' using 1:3 with linespoints dashtype 3 title 'replace (atomic copy)'",
        ""])
    subprocess.run([gnuplot], input=script, text=True, check=True)
    print(f"picture: {picture} (data {data})", flush=True)


def huge_page_setting(name="enabled"):
    """A transparent-huge-page setting of the machine (enabled, defrag): its bracketed word."""
    path = Path("/sys/kernel/mm/transparent_hugepage") / name
    try:
        text = path.read_text()
    except OSError:
        return f"unknown (no {path})"
    chosen = [word[1:-1] for word in text.split() if word.startswith("[")]
    return chosen[0] if chosen else text.strip()


def main():
    global SETTLE_SECONDS, EMULATOR
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path, help="build directory with zem10k and zem10k_generate")
    parser.add_argument("--shapes", default="2,3,4",
                        help="comma-separated shapes (default 2,3,4; shape 1 is shape 2's"
                             " 256 MiB database on its own)")
    parser.add_argument("--rounds", type=int, default=9, help="timed rounds per shape (default 9)")
    parser.add_argument("--bound-rounds", type=int, default=31,
                        help="timed rounds for shape 3, whose runs are short (default 31)")
    parser.add_argument("--scratch", type=Path,
                        help="where the game directories go (default BUILD/bench-scratch)")
    parser.add_argument("--sizes", default="1,16,48,256",
                        help="shape 2 sizes in MiB (default 1,16,48,256)")
    parser.add_argument("--rounds-of", choices=("size", "mixed", "both"), default="both",
                        help="shape 2: each size in rounds of its own (size: the headline, as a"
                             " player's run meets the machine), all sizes and the memory runs in"
                             " the same rounds (mixed), or both, size first (default both)")
    parser.add_argument("--baselines", default="replace",
                        help="comma-separated copy baselines, replace first (default replace;"
                             " replace,cp,dd adds cp+sync and dd)")
    parser.add_argument("--json", type=Path, help="also write the figures to this file")
    parser.add_argument("--picture", type=Path,
                        help="shape 2's time against database size, beside the floor, drawn"
                             " with gnuplot into this SVG file, its data beside it as .dat"
                             " (default BUILD/bench-picture.svg; skipped without gnuplot)")
    parser.add_argument("--settle", type=float, default=SETTLE_SECONDS, metavar="SECONDS",
                        help="pause after preparing each run, before the clock starts"
                             f" (default {SETTLE_SECONDS:g}: cold; 0 times the runs warm)")
    parser.add_argument("--versus", type=Path, metavar="OTHER_BUILD", action="append",
                        help="also time the zem10k of another build directory in the same rounds"
                             " (to measure a change); may be given more than once")
    parser.add_argument("--order-seed", type=int, metavar="N",
                        help="seed of the shuffled order of the runs in each round (default:"
                             " a fresh one, printed)")
    parser.add_argument("--emulator", metavar="COMMAND",
                        help="run zem10k and zem10k_generate under this command with its options"
                             " (a build for another processor: the emulator that CMake's"
                             " CMAKE_CROSSCOMPILING_EMULATOR names; its times mean nothing)")
    parser.add_argument("--smoke", action="store_true",
                        help="every shape at a tiny size, two rounds, no pauses: checks the"
                             " benchmark runs")
    args = parser.parse_args()

    SETTLE_SECONDS = 0.0 if args.smoke else args.settle
    EMULATOR = shlex.split(args.emulator) if args.emulator else []
    if EMULATOR and not args.smoke:
        sys.exit("bench: under an emulator only the smoke run (--smoke) makes sense; no time"
                 " taken under it says anything of the program's speed")
    build = args.build.resolve()
    suffix = ".exe" if platform.system() == "Windows" else ""
    tool = build / f"zem10k{suffix}"
    generator = build / f"zem10k_generate{suffix}"
    versus = [other.resolve() / f"zem10k{suffix}" for other in args.versus or []]
    versus_labels = {name: f"versus {other.parent}"
                     for name, other in zip(versus_names(versus), versus)}
    for program in [tool, generator] + versus:
        if not program.is_file():
            sys.exit(f"bench: {program} is missing; build it first "
                     "(cmake --preset release && cmake --build --preset release)")
    baselines = tuple(b.strip() for b in args.baselines.split(",") if b.strip())
    if not baselines or baselines[0] != "replace" or not set(baselines) <= set(BASELINES):
        sys.exit(f"bench: --baselines is replace, then any of cp and dd, not {args.baselines}")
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
    if EMULATOR:
        print(f"programs run under {shlex.join(EMULATOR)}: the times below are the emulator's,"
              " not the program's")
    for name, label in versus_labels.items():
        print(f"{name}: {label[len('versus '):]}")
    print(f"transparent huge pages: enabled {huge_page_setting()},"
          f" defrag {huge_page_setting('defrag')}")
    print(f"scratch {scratch}; {os.cpu_count()} cpus; {rounds} rounds per shape,"
          f" {warmup} warm-up round{'s' if warmup != 1 else ''};"
          f" {SETTLE_SECONDS:g} s pause before each run"
          f" ({'cold' if SETTLE_SECONDS > 0 else 'warm'}); order seed {order_seed}"
          f" (--order-seed {order_seed} repeats the order)")
    results = {}
    try:
        if "1" in shapes:
            print(f"shape 1: realistic, {shape1_mib} MiB")
            results["1"] = tool_versus_copy([("s1-realistic", realistic(shape1_mib))], tool,
                                            generator, scratch, rounds, warmup, order, versus,
                                            baselines, memory_apart=True)[0]
        if "2" in shapes and args.rounds_of in ("size", "both"):
            print(f"shape 2: scaling, {', '.join(map(str, sizes))} MiB, each size in rounds of"
                  " its own (the memory runs in rounds of their own after them)")
            rows = []
            for size in sizes:
                rows += tool_versus_copy([(f"s2-{size}MiB", realistic(size))], tool, generator,
                                         scratch, rounds, warmup, order, versus, baselines,
                                         memory_apart=True)
            results["2"] = scaling_rows(sizes, rows)
        if "2" in shapes and args.rounds_of in ("mixed", "both"):
            print(f"shape 2, mixed: {', '.join(map(str, sizes))} MiB, all sizes and the memory"
                  " runs shuffled into the same rounds")
            rows = tool_versus_copy([(f"s2-{size}MiB", realistic(size)) for size in sizes], tool,
                                    generator, scratch, rounds, warmup, order, versus, baselines)
            results["2" if args.rounds_of == "mixed" else "2-mixed"] = scaling_rows(sizes, rows)
        if "3" in shapes:
            print(f"shape 3: the minefield bound, {shape3_mib} MiB database")
            results["3"] = minefield_bound(tool, generator, scratch, shape3_mib, bound_rounds,
                                           warmup, order, versus)
        if "4" in shapes:
            print(f"shape 4: 10-byte chunks, {shape4_mib} MiB")
            results["4"] = tool_versus_copy([("s4-tiny-chunks", tiny_chunks(shape4_mib))], tool,
                                            generator, scratch, rounds, warmup, order, versus,
                                            baselines, memory_apart=True)[0]
    except (BenchError, subprocess.CalledProcessError) as error:
        sys.exit(f"bench: {error}")

    judged = {"targets": [], "aims": []}
    if args.smoke:
        print("smoke run: every step worked; its sizes are too small for the targets to mean"
              " anything, so they are not judged")
    else:
        judged = {"targets": targets(results, versus_labels),
                  "aims": aims(results, versus_labels)}
        if SETTLE_SECONDS == 0:
            print("warm run: the targets are judged on cold runs (--settle above 0); these are"
                  " for comparison")
        for kind, found in judged.items():
            print(kind)
            for t in found:
                print(f"  {'met   ' if t['met'] else 'MISSED'} {t['target']}: {t['figure']}")
    if "2" in results and args.rounds_of != "mixed":
        draw_picture(results["2"], args.picture or build / "bench-picture.svg", started,
                     SETTLE_SECONDS)
    if args.json:
        args.json.write_text(json.dumps(
            {"started": started, "cpus": os.cpu_count(), "order_seed": order_seed,
             "settle_seconds": SETTLE_SECONDS,
             "transparent_huge_pages": huge_page_setting(),
             "transparent_huge_pages_defrag": huge_page_setting("defrag"),
             "versus": {name: label[len("versus "):] for name, label in versus_labels.items()},
             "results": results, **judged}, indent=1))
    try:
        scratch.rmdir()  # only when nothing else was left there
    except OSError:
        pass


if __name__ == "__main__":
    main()
