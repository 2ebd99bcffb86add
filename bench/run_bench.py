#!/usr/bin/env python3
# run_bench.py -- runs every benchmark of the game against its baseline and prints one table.
# Usage (from the project root, with an X display; `make bench` provides a private Xvfb):
#     bench/run_bench.py BUILD_DIR [--quick] [--only SECTION,...]
#   --quick   fewer rounds, for trying the script out; the figures are then noisier
#   --only    some of the sections: decoding, scale, watcher, startup, loading, frame_rate, crowd, crowd_3500,
#             lab, sweep, compare, memory, web
#   TAVREL_BENCH_BASE=REF  the commit the watcher section's pass is compared with (default main)
#
# The machine is shared and noisy, so no figure stands alone: each one is a ratio against a baseline run
# side by side in the same run, the two interleaved round by round, and the medians compared. Each row shows
# its spread round by round and the load it ran at, and says when its rounds fall on both sides of its goal.
#
# Sections: image decoding, mosquito pass, the pass against another commit's (all Google Benchmark),
# start-up, picture loading, frame rate, 2,000 and 3,500 mosquitoes, the lab,
# sweeps, comparisons, memory (whole processes in the X server), the web build (headless chromium and node).
import concurrent.futures
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TITLE = "Tavrel FSM Demo"


def load_now():
    """The machine's load over the last minute, as /proc/loadavg has it."""
    with open("/proc/loadavg") as averages:
        return float(averages.read().split()[0])


def spread_of(values):
    return min(values), statistics.median(values), max(values)


class Table:
    """Rows of: what, ours, baseline, ratio, its spread, goal, met, the load the row ran at."""

    def __init__(self):
        self.rows = []
        self.started = load_now()

    def start(self):
        """The load a section's rows began at: call before measuring them."""
        self.started = load_now()

    def add(self, what, ours, base, ratio, goal, met, spread=None, check=None):
        """`spread`: the row's ratio round by round (or one figure per round where there is no baseline);
        `check`: the goal as a test of one such figure, so a spread with rounds on both sides of it shows."""
        load = f"{self.started:.1f} → {load_now():.1f}"
        if spread:
            low, middle, high = spread_of(spread)
            shown = f"{low:.3g} / {middle:.3g} / {high:.3g} ({len(spread)})"
        else:
            shown = "one reading"
        across = check is not None and straddles(spread, check)
        self.rows.append((what, ours, base, ratio, shown, goal, met, across, load))

    def render(self):
        header = ("what was measured", "ours", "baseline", "ratio", "spread: min / median / max (rounds)", "goal",
                  "met", "load: start → end")
        lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
        for what, ours, base, ratio, shown, goal, met, across, load in self.rows:
            verdict = "—" if met is None else ("yes" if met else "**no**")
            if across:
                verdict += " (the spread straddles the goal)"
            lines.append(f"| {what} | {ours} | {base} | {ratio} | {shown} | {goal} | {verdict} | {load} |")
        return "\n".join(lines)


def ratios(ours, base, ours_over_base=True):
    """The ratio round by round of two lists measured side by side."""
    return [(a / b) if ours_over_base else (b / a) for a, b in zip(ours, base)]


def straddles(spread, check):
    """Whether a row's rounds fall on both sides of its goal."""
    return bool(spread) and check(min(spread)) != check(max(spread))


def near(spread, goal):
    """Whether a row's median ratio stands so close to its goal (within 5 %) that its verdict rests on the
    noise: the one case where more rounds tell more. (A spread that straddles its goal never stops doing so
    with more rounds; it is reported as such.)"""
    return bool(spread) and abs(statistics.median(spread) / goal - 1.0) < 0.05


def until_settled(measure, least, most, unsettled=lambda: False):
    """Calls measure() round by round, at least `least` times and at most `most`: past `least`, a round more
    is run only while unsettled() says some goal row's median is too near its goal to call."""
    for done in range(1, most + 1):
        measure()
        if done >= least and not unsettled():
            break


def note(text):
    print(text, file=sys.stderr, flush=True)


# --- Google Benchmark ------------------------------------------------------------------------------------


def run_google_benchmark(binary, repetitions, extra=()):
    """Medians by benchmark name (real time, in the unit the binary reports, and any counters), each with
    "samples", its real time repetition by repetition in the order they ran."""
    command = [
        binary,
        "--benchmark_format=json",
        f"--benchmark_repetitions={repetitions}",
        "--benchmark_enable_random_interleaving=true",
        *extra,
    ]
    out = subprocess.run(command, cwd=ROOT, check=True, capture_output=True, text=True).stdout
    medians, samples = {}, {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration" and "error_occurred" not in b:
            samples.setdefault(b["run_name"], []).append(b["real_time"])
        elif b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b
    for name, median in medians.items():
        median["samples"] = samples.get(name, [median["real_time"]])
    return medians


def gb_spread(medians, ours, base, ours_over_base=False):
    """The ratio of two benchmarks repetition by repetition (base / ours by default: how many times faster)."""
    return ratios(medians[ours]["samples"], medians[base]["samples"], ours_over_base)


def decoding(build, table, repetitions):
    note("image decoding ...")
    table.start()
    medians = run_google_benchmark(os.path.join(build, "bench", "tga_bench"), repetitions,
                                   ["--benchmark_min_time=0.05"])

    def rate(name):
        return medians[name]["bytes_per_second"] / 1e9

    encodings = ["u16", "u24", "u32", "rle24", "rle32"]

    def picture_order(name):
        kind, side, encoding = name.split("/", 1)[1].split("-")
        return (kind, int(side), encodings.index(encoding))

    for name in sorted((n for n in medians if n.startswith("LoadTGA/")), key=picture_order):
        image = name.split("/", 1)[1]
        ours = rate(name)
        stb = rate("stbi_load/" + image)
        packed = "rle" in image or "u16" in image
        want = 3.0 if packed else 2.0
        ratio = ours / stb
        table.add(f"decode {image}: LoadTGA vs stbi_load", f"{ours:.2f} GB/s", f"{stb:.2f} GB/s",
                  f"{ratio:.1f}×", f"≥ {want:g}×", ratio >= want, gb_spread(medians, name, "stbi_load/" + image),
                  lambda r, want=want: r >= want)
        if not packed:
            floor = rate("floor/" + image)
            ratio = ours / floor
            table.add(f"decode {image}: LoadTGA vs fread + memcpy", f"{ours:.2f} GB/s", f"{floor:.2f} GB/s",
                      f"{ratio:.2f}×", "≥ 0.5×", ratio >= 0.5, gb_spread(medians, name, "floor/" + image),
                      lambda r: r >= 0.5)


def scale(build, table, repetitions):
    note("mosquito pass ...")
    table.start()
    medians = run_google_benchmark(os.path.join(build, "bench", "mosquito_pass_bench"), repetitions,
                                   ["--benchmark_min_time=0.1"])
    for name in sorted((n for n in medians if n.startswith("MosquitoPass/")),
                       key=lambda n: int(n.split("/")[1])):
        count = int(name.split("/")[1])
        ours = medians[name]["real_time"]
        ref = medians["ListWalkPass/" + str(count)]["real_time"]
        unit = medians[name]["time_unit"]
        ratio = ref / ours
        goal = "≥ 8×" if count >= 1000 else "(none)"
        met = (ratio >= 8.0) if count >= 1000 else None
        pairs = count * (count - 1)
        per_pair = f", {to_ns(ours, unit) / pairs:.2f} vs {to_ns(ref, unit) / pairs:.2f} ns/pair" if count > 1 else ""
        table.add(f"mosquito pass, {count} mosquitoes (time per pass{per_pair})",
                  f"{format_time(ours, unit)}", f"{format_time(ref, unit)}", f"{ratio:.1f}×", goal, met,
                  gb_spread(medians, name, "ListWalkPass/" + str(count)), (lambda r: r >= 8.0) if met is not None else None)
        portable = medians.get("MosquitoPassPortable/" + str(count))
        if portable is not None:
            time = portable["real_time"]
            table.add(f"mosquito pass, {count} mosquitoes, the push field's portable kernel "
                      f"(the fastest kernel is {time / ours:.1f}× faster)",
                      f"{format_time(time, unit)}", f"{format_time(ref, unit)}", f"{ref / time:.1f}×", "(none)", None,
                      gb_spread(medians, "MosquitoPassPortable/" + str(count), "ListWalkPass/" + str(count)))


    # The push field's kernels against each other, the list walk and the sums alone, all on one thread
    # (PushFieldMode numbers: 0 the list walk, 2 AVX2, 3 AVX-512, 5 the game's own pass, the fastest kernel
    # this processor runs, chosen at run time)
    kernel_names = {1: "portable", 2: "AVX2", 3: "AVX-512", 4: "WebAssembly"}
    for count in (1000, 2000, 3500):
        way = {mode: medians.get(f"MosquitoPassWay/{count}/{mode}") for mode in (0, 2, 3, 5)}
        sums = medians.get(f"SumsAlone/{count}")
        if way[0] is None or way[2] is None or way[5] is None or sums is None:
            continue
        unit = way[5]["time_unit"]
        game, avx2, walk = (way[m]["real_time"] for m in (5, 2, 0))
        chosen = kernel_names.get(int(way[5].get("kernel", 1)), "portable")
        chain = sums["real_time"]  # in the same unit: every benchmark of the binary reports microseconds
        pairs = count * (count - 1)
        table.add(f"mosquito pass, {count:,} mosquitoes: the game's pass ({chosen} kernel, chosen at run time) "
                  f"vs the list walk", format_time(game, unit), format_time(walk, unit), f"{walk / game:.1f}×",
                  "(none)", None, gb_spread(medians, f"MosquitoPassWay/{count}/5", f"MosquitoPassWay/{count}/0"))
        if way[3] is not None:
            avx512 = way[3]["real_time"]
            table.add(f"mosquito pass, {count:,} mosquitoes: the AVX-512 kernel vs AVX2",
                      format_time(avx512, unit), format_time(avx2, unit), f"{avx2 / avx512:.2f}×", "(none)", None,
                      gb_spread(medians, f"MosquitoPassWay/{count}/3", f"MosquitoPassWay/{count}/2"))
        table.add(f"mosquito pass, {count:,} mosquitoes: the game's pass vs the sums alone, the chain of dependent "
                  f"float additions no kernel takes away ({to_ns(game, unit) / pairs:.2f} vs "
                  f"{to_ns(chain, unit) / pairs:.2f} ns/pair)",
                  format_time(game, unit), format_time(chain, unit), f"{chain / game:.2f}×", "(none)", None,
                  gb_spread(medians, f"MosquitoPassWay/{count}/5", f"SumsAlone/{count}"))


BASE_REF = os.environ.get("TAVREL_BENCH_BASE", "main")


def build_base_pass(build):
    """The mosquito pass benchmark of BASE_REF's tree, built beside ours with the same flags; None where the
    source is no git checkout or has no such commit."""
    try:
        commit = subprocess.run(["git", "rev-parse", "--verify", BASE_REF + "^{commit}"], cwd=ROOT, check=True,
                                capture_output=True, text=True).stdout.strip()
    except (subprocess.CalledProcessError, FileNotFoundError):
        return None, None
    tree = os.path.join(build, "base-" + commit[:12])
    binary = os.path.join(tree, "build", "bench", "mosquito_pass_bench")
    if not os.path.exists(os.path.join(tree, "build", "bench", "frame_probe")):
        source = os.path.join(tree, "source")
        os.makedirs(source, exist_ok=True)
        archive = subprocess.run(["git", "archive", commit], cwd=ROOT, check=True, capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
        subprocess.run(["cmake", "-S", source, "-B", os.path.join(tree, "build"), "-DCMAKE_BUILD_TYPE=Release",
                        "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "-DTAVREL_BENCH=ON"], check=True,
                       capture_output=True)
        subprocess.run(["cmake", "--build", os.path.join(tree, "build"), "--target", "mosquito_pass_bench",
                        "pass_probe", "frame_probe", "-j", os.environ.get("TAVREL_BENCH_JOBS", str(os.cpu_count() or 2))], check=True,
                       capture_output=True)
    return binary, commit[:12]


def watcher(build, table, rounds):
    """The game's pass, which passes no watcher, against the same pass of BASE_REF, on the same world, the two
    binaries run in turn round by round; and the pass told every report against it, the lab's cost."""
    note(f"the mosquito pass against {BASE_REF}'s ...")
    base, commit = build_base_pass(build)
    table.start()
    ours_binary = os.path.join(build, "bench", "mosquito_pass_bench")
    # A base from before the threads left timed its one-thread pass of large crowds as MosquitoPassAlone
    pattern = "^MosquitoPass(Watched|Alone)?/(7|1000)$|^MosquitoPass(Alone|Way)/(2000|3500)(/5)?$"
    ours, theirs, watched = {7: [], 1000: []}, {7: [], 1000: []}, {7: [], 1000: []}
    crowds, their_crowds = {2000: [], 3500: []}, {2000: [], 3500: []}

    def one_round():
        for binary, into, large in ((ours_binary, ours, crowds), (base, theirs, their_crowds)):
            if binary is None:
                continue
            medians = run_google_benchmark(binary, 3, ["--benchmark_min_time=0.05", f"--benchmark_filter={pattern}"])
            for count in into:
                into[count].append(to_ns(medians[f"MosquitoPass/{count}"]["real_time"],
                                         medians[f"MosquitoPass/{count}"]["time_unit"]))
                if binary is ours_binary:
                    w = medians[f"MosquitoPassWatched/{count}"]
                    watched[count].append(to_ns(w["real_time"], w["time_unit"]))
            for count in large:
                one = medians.get(f"MosquitoPassAlone/{count}") or medians.get(f"MosquitoPassWay/{count}/5")
                if one is not None:
                    large[count].append(to_ns(one["real_time"], one["time_unit"]))

    def no_cost(r):
        return r <= 1.05

    until_settled(one_round, 3, rounds, lambda: base is not None and any(
        near(ratios(ours[c], theirs[c]), 1.05) for c in ours) or any(
        near(ratios(crowds[c], their_crowds[c]), 1.05) for c in crowds))
    for count in (7, 1000):
        mine = statistics.median(ours[count])
        if base is None:
            table.add(f"mosquito pass, {count} mosquitoes, no watcher, vs {BASE_REF}'s: no git checkout to build it from",
                      format_time(mine, "ns"), "", "", "≤ 1.05×", None)
        else:
            ref = statistics.median(theirs[count])
            table.add(f"mosquito pass, {count} mosquitoes, no watcher (the game's) vs {BASE_REF}'s ({commit})",
                      format_time(mine, "ns"), format_time(ref, "ns"), f"{mine / ref:.2f}×", "≤ 1.05×",
                      mine / ref <= 1.05, ratios(ours[count], theirs[count]), no_cost)
        told = statistics.median(watched[count])
        table.add(f"mosquito pass, {count} mosquitoes, a watcher told every report vs no watcher",
                  format_time(told, "ns"), format_time(mine, "ns"), f"{told / mine:.2f}×", "(none)", None,
                  ratios(watched[count], ours[count]))
    for count in (2000, 3500):
        if crowds[count] and their_crowds[count]:
            mine, ref = statistics.median(crowds[count]), statistics.median(their_crowds[count])
            table.add(f"mosquito pass, {count:,} mosquitoes, the game's pass vs {BASE_REF}'s ({commit}) fastest kernel "
                      "on one thread", format_time(mine, "ns"), format_time(ref, "ns"), f"{mine / ref:.2f}×",
                      "≤ 1.05×", mine / ref <= 1.05, ratios(crowds[count], their_crowds[count]), no_cost)
    # Timings on a shared machine wander by several per cent between two runs of one binary; the instructions
    # a pass executes do not, so where valgrind is installed they settle "no cost" exactly
    if base is not None and shutil.which("valgrind"):
        def instructions(probe):
            run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", probe, "100",
                                  "200"], cwd=ROOT, check=True, capture_output=True, text=True)
            digest = run.stdout.split()[run.stdout.split().index("digest") + 1]
            return int(re.search(r"Collected : (\d+)", run.stderr).group(1)), digest
        mine, our_digest = instructions(os.path.join(build, "bench", "pass_probe"))
        ref, their_digest = instructions(os.path.join(os.path.dirname(base), "pass_probe"))
        same = "the same world after" if our_digest == their_digest else "**another world** after"
        table.add(f"mosquito pass, 100 mosquitoes, no watcher vs {BASE_REF}'s: instructions for 200 passes "
                  f"(callgrind; {same})", f"{mine:,}", f"{ref:,}", f"{mine / ref:.4f}×", "≤ 1.005×",
                  mine / ref <= 1.005 and our_digest == their_digest)


def to_ns(value, unit):
    return value * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]


def format_time(value, unit):
    ns = to_ns(value, unit)
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.0f} ns"


# --- Whole processes in the X server ---------------------------------------------------------------------


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def wait_for_window(seconds=20.0, count=1):
    """Waits until `count` windows of the game's title are on screen; the last of them."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = xdo("search", "--onlyvisible", "--name", f"^{TITLE}$").splitlines()
        if len(found) >= count:
            return found[-1]
        time.sleep(0.05)
    raise RuntimeError("no window appeared")


# How long a window probe times frames: as many as fit, so that a loaded machine's slow frames do not
# stretch the run (a rate over a second; the rounds side by side show how far it wanders)
PROBE_TIME = "1s"


def probe(command):
    """Runs a probe program to its end; its last line as a dict of name -> number."""
    out = subprocess.run(command, cwd=ROOT, check=True, capture_output=True, text=True).stdout
    words = out.split()
    return {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def startup(build, table, rounds):
    note("start-up ...")
    table.start()
    game, base, drawn = [], [], []
    probe_bin = os.path.join(build, "bench", "startup_probe")

    def one_round():
        game.append(probe([probe_bin, ROOT, os.path.join(build, "tavrel")])["frame_ms"])
        base.append(probe([probe_bin, ROOT, os.path.join(build, "bench", "baseline_swap")])["frame_ms"])
        drawn.append(probe([probe_bin, ROOT, os.path.join(build, "bench", "baseline_quads"), "7"])["frame_ms"])

    def fits(r):
        return r <= 1.2

    until_settled(one_round, 5, rounds, lambda: near(ratios(game, base), 1.2))
    ours, ref, quads = statistics.median(game), statistics.median(base), statistics.median(drawn)
    ratio = ours / ref
    table.add("start-up: launch to first frame on screen (26 pictures vs bare GLUT swap)",
              f"{ours:.1f} ms", f"{ref:.1f} ms", f"{ratio:.2f}×", "≤ 1.2×", ratio <= 1.2, ratios(game, base), fits)
    table.add("start-up: the same, vs a bare loop that loads the same pictures with stb and draws them",
              f"{ours:.1f} ms", f"{quads:.1f} ms", f"{ours / quads:.2f}×", "(none)", None, ratios(game, drawn))


def loading(build, table, rounds):
    note("picture loading ...")
    table.start()
    game, base, game_decode, base_decode = [], [], [], []
    probe_bin = os.path.join(build, "bench", "load_probe")

    def one_round():
        ours = probe([probe_bin, "game"])
        theirs = probe([probe_bin, "stb"])
        game.append(ours["load_ms"])
        base.append(theirs["load_ms"])
        game_decode.append(ours["decode_ms"])
        base_decode.append(theirs["decode_ms"])

    def fits(ms):
        return ms < 10.0

    until_settled(one_round, 5, rounds, lambda: near(game, 10.0))
    ours, ref = statistics.median(game), statistics.median(base)
    table.add("picture loading: decode and upload of all 26 (InitGame vs stbi_load, same upload)",
              f"{ours:.2f} ms", f"{ref:.2f} ms", f"{ref / ours:.1f}× faster", "< 10 ms", ours < 10.0, game, fits)
    ours, ref = statistics.median(game_decode), statistics.median(base_decode)
    table.add("picture loading: of which decoding the 26 files (LoadTGA vs stbi_load)",
              f"{ours:.2f} ms", f"{ref:.2f} ms", f"{ref / ours:.1f}× faster", "(none)", None,
              ratios(game_decode, base_decode, ours_over_base=False))


def f3_frame_rates(command, play, readings=3, warmup=1.5):
    """Starts a program, optionally presses Enter to play, reads "FPS: n" through F3, quits with Esc."""
    with open(os.devnull, "w") as err:
        out_path = f"/tmp/tavrel-bench-{os.getpid()}.out"
        with open(out_path, "w") as out:
            process = subprocess.Popen(command, cwd=ROOT, stdout=out, stderr=err)
        try:
            wait_for_window()
            # With no window manager the keyboard follows the pointer: put it over the window
            xdo("mousemove", "420", "420")
            time.sleep(0.2)
            if play:
                xdo("key", "Return")
            time.sleep(warmup)
            for _ in range(readings):
                time.sleep(1.05)
                xdo("key", "F3")
            time.sleep(0.1)
            xdo("key", "Escape")
            process.wait(timeout=10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        with open(out_path) as out:
            text = out.read()
        os.unlink(out_path)
    return [int(v) for v in re.findall(r"^FPS: (-?\d+)", text, re.MULTILINE)]


def frame_rate(build, table, rounds):
    note("frame rate ...")
    table.start()
    game, base, per_round = [], [], []

    def fits(r):
        return r >= 0.9

    def one_round():
        ours = f3_frame_rates([os.path.join(build, "tavrel")], play=True)
        theirs = f3_frame_rates([os.path.join(build, "bench", "baseline_quads"), "7"], play=False)
        game.extend(ours)
        base.extend(theirs)
        if ours and theirs:
            per_round.append(statistics.median(ours) / statistics.median(theirs))

    until_settled(one_round, 3, rounds, lambda: near(per_round, 0.9))
    if not game or not base:
        table.add("frame rate, default world (F3)", "no reading" if not game else "", "", "", "≥ 0.9×", False)
        return
    ours, ref = statistics.median(game), statistics.median(base)
    ratio = ours / ref
    table.add(f"frame rate: the game playing its default world vs a bare loop of the same 18 quads "
              f"(F3, {len(game)} readings each)", f"{ours:.0f} fps", f"{ref:.0f} fps", f"{ratio:.2f}×", "≥ 0.9×",
              ratio >= 0.9, per_round, fits)
    # The same pair timed inside the processes, over thousands of frames: steadier than one-second readings
    table.start()
    game, base = [], []
    for _ in range(3):
        game.append(probe([os.path.join(build, "bench", "frame_probe"), "7", PROBE_TIME])["fps"])
        base.append(probe([os.path.join(build, "bench", "baseline_quads"), "7", "--time", PROBE_TIME])["fps"])
    ours, ref = statistics.median(game), statistics.median(base)
    table.add(f"frame rate: the same, timed in the process over {PROBE_TIME} of frames (RunFrame vs the bare loop)",
              f"{ours:.0f} fps", f"{ref:.0f} fps", f"{ours / ref:.2f}×", "(cross-check)", None, ratios(game, base))


def crowd(build, table, rounds, count=2000):
    note(f"{count} mosquitoes ...")
    game, base, avx2, walk, theirs = [], [], [], [], []
    table.start()
    frame_probe = os.path.join(build, "bench", "frame_probe")
    # BASE_REF's frame with its push field on one thread ("onethread" where it still had threads; a probe
    # without that mode ignores the word)
    base_pass, commit = build_base_pass(build)
    base_probe = None if base_pass is None else os.path.join(os.path.dirname(base_pass), "frame_probe")

    def fits(r):
        return r >= 0.8

    def one_round():
        game.append(probe([frame_probe, str(count), PROBE_TIME])["fps"])
        base.append(probe([os.path.join(build, "bench", "baseline_quads"), str(count), "--time", PROBE_TIME])["fps"])
        avx2.append(probe([frame_probe, str(count), PROBE_TIME, "avx2"])["fps"])
        walk.append(probe([frame_probe, str(count), PROBE_TIME, "walk"])["fps"])
        if base_probe is not None:
            # BASE_REF's probe may take a count of frames only: as many as ours played in the same time
            frames = max(20, int(game[-1] * float(PROBE_TIME.rstrip("s"))))
            theirs.append(probe([base_probe, str(count), str(frames), "onethread"])["fps"])

    until_settled(one_round, 3, rounds, lambda: near(ratios(game, base), 0.8))
    ours, ref = statistics.median(game), statistics.median(base)
    table.add(f"whole frame with {count:,} mosquitoes (RunFrame vs a bare loop of the same quads)",
              f"{ours:.0f} fps", f"{ref:.0f} fps", f"{ours / ref:.2f}×", "≥ 0.8×", ours / ref >= 0.8,
              ratios(game, base), fits)
    if theirs:
        main = statistics.median(theirs)
        # Where BASE_REF still had the pass thread, it drew beside the updates: what that thread bought
        table.add(f"whole frame with {count:,} mosquitoes vs {BASE_REF}'s ({commit}) with its push field on one "
                  "thread", f"{ours:.0f} fps", f"{main:.0f} fps", f"{ours / main:.2f}×", "(none)", None,
                  ratios(game, theirs))
    kernel = statistics.median(avx2)
    table.add(f"whole frame with {count:,} mosquitoes: the push field's fastest kernel (the game's) vs its AVX2 "
              "kernel (the same where the processor has no AVX-512)", f"{ours:.0f} fps", f"{kernel:.0f} fps",
              f"{ours / kernel:.2f}×", "(none)", None, ratios(game, avx2))
    plain = statistics.median(walk)
    table.add(f"whole frame with {count:,} mosquitoes: the push field vs summing along the list",
              f"{ours:.0f} fps", f"{plain:.0f} fps", f"{ours / plain:.1f}×", "(none)", None, ratios(game, walk))


def crowd_3500(build, table, rounds):
    crowd(build, table, rounds, count=3500)


def lab(build, table, rounds):
    """The lab beside the game: its headless frame against the soak test's bare PlayFrame loop, and its window
    with every annotation on against the game's RunFrame, each on the same world."""
    note("the lab ...")
    table.start()
    medians = run_google_benchmark(os.path.join(build, "bench", "lab_frame_bench"), 3,
                                   ["--benchmark_min_time=0.2"])
    for extra, frames, what in ((0, 2000, "the default world (7 mosquitoes)"), (993, 60, "1,000 mosquitoes")):
        ours = medians[f"Frames/lab:1/extra:{extra}/frames:{frames}"]["frame_seconds"] * 1e9
        base = medians[f"Frames/lab:0/extra:{extra}/frames:{frames}"]["frame_seconds"] * 1e9
        ratio = ours / base
        table.add(f"lab headless frame, trace and events on, vs the bare PlayFrame loop: {what}",
                  format_time(ours, "ns"), format_time(base, "ns"), f"{ratio:.2f}×", "≤ 1.2×", ratio <= 1.2,
                  gb_spread(medians, f"Frames/lab:1/extra:{extra}/frames:{frames}",
                            f"Frames/lab:0/extra:{extra}/frames:{frames}", ours_over_base=True), lambda r: r <= 1.2)
    # A frame at the crowd ceiling against one at the largest crowd a game may start with: the ceiling ends a
    # lab run where a frame costs about the square of the two crowds' ratio, before frames take seconds
    crowds = sorted((int(b["mosquitoes"]), b) for name, b in medians.items()
                    if name.startswith("Frames/lab:1/") and name.endswith("/frames:1"))
    (start, at_start), (ceiling, at_ceiling) = crowds[0], crowds[-1]
    # Real time: from a crowd this large the push field's threads share the frame
    ours, base, unit = at_ceiling["real_time"], at_start["real_time"], at_start["time_unit"]
    table.add(f"lab headless frame at the crowd ceiling ({ceiling:,} mosquitoes) vs at the largest crowd a game "
              f"starts with ({start:,})", format_time(ours, unit), format_time(base, unit), f"{ours / base:.2f}×",
              "≤ 3×", ours / base <= 3)
    back = medians["StepBack/back:1"]["real_time"]
    forward = medians["StepBack/back:0"]["real_time"]
    unit = medians["StepBack/back:1"]["time_unit"]
    table.add(f"lab window: stepping back 100 frames at {int(medians['StepBack/back:1']['mosquitoes']):,} mosquitoes "
              "(keyframe and frames played again) vs playing the same 100 frames forward",
              format_time(back, unit), format_time(forward, unit), f"{back / forward:.2f}×", "< 1 s",
              to_ns(back, unit) < 1e9, [to_ns(t, unit) / 1e9 for t in medians["StepBack/back:1"]["samples"]],
              lambda seconds: seconds < 1.0)
    lab_probe = os.path.join(build, "bench", "lab_frame_probe")
    window_rows = (
        ("lab window, every annotation on, the machine's diagram and a why-not shown, vs the game's RunFrame, "
         f"default world ({PROBE_TIME} of frames in the process)",
         [lab_probe, "7", PROBE_TIME], [os.path.join(build, "bench", "frame_probe"), "7", PROBE_TIME], 0.8),
        ("lab window, a twin run (both futures played every pass, the other drawn faintly, detection raised in "
         f"one) vs the same window with one run, default world ({PROBE_TIME} of frames in the process)",
         [lab_probe, "7", PROBE_TIME, "twin"], [lab_probe, "7", PROBE_TIME], 0.7),
    )
    for what, ours_probe, base_probe, goal in window_rows:
        table.start()
        ours_fps, base_fps = [], []

        def one_round():
            ours_fps.append(probe(ours_probe)["fps"])
            base_fps.append(probe(base_probe)["fps"])

        until_settled(one_round, 3, max(rounds, 3), lambda: near(ratios(ours_fps, base_fps), goal))
        ours, ref = statistics.median(ours_fps), statistics.median(base_fps)
        table.add(what, f"{ours:.0f} fps", f"{ref:.0f} fps", f"{ours / ref:.2f}×", f"≥ {goal}×", ours / ref >= goal,
                  ratios(ours_fps, base_fps), lambda r, goal=goal: r >= goal)

BENCH_SWEEP = """tavrel-lab sweep 1
seeds 1 to {seeds}
players camper
frames 8000
stop frames
sample every 60 states total births bites kills life spray transitions
"""


def sweep(build, table, rounds):
    """Sweeps: games per second on every core against one, on a sweep of equal games (the camper's, eight
    thousand frames each, every metric sampled each second); and the sweep's cost per game on one core
    against the same games played by lone headless runs one after another."""
    note("sweeps ...")
    table.start()
    lab_binary = os.path.join(build, "lab", "tavrel-lab")
    cores = len(os.sched_getaffinity(0))
    # Four games a core: every job plays several in turn, and one round takes seconds, not a minute
    seeds = 4 * min(cores, 15)
    scratch = tempfile.mkdtemp(prefix="tavrel-bench-sweep-")
    try:
        sweep_file = os.path.join(scratch, "bench.sweep")
        with open(sweep_file, "w") as out:
            out.write(BENCH_SWEEP.format(seeds=seeds))

        def timed(command):
            start = time.perf_counter()
            subprocess.run(command, cwd=ROOT, check=True, capture_output=True)
            return time.perf_counter() - start

        def sweep_seconds(jobs):
            out = os.path.join(scratch, f"out{jobs}")
            shutil.rmtree(out, ignore_errors=True)
            return timed([lab_binary, "--sweep", sweep_file, "--out", out, "--jobs", str(jobs)])

        def lone_game(seed):
            return timed([lab_binary, "--headless", "--frames", "8000", "--seed", str(seed), "--player", "camper"])

        def lone_seconds(at_once):
            start = time.perf_counter()
            with concurrent.futures.ThreadPoolExecutor(max_workers=at_once) as pool:
                list(pool.map(lone_game, range(1, seeds + 1)))
            return time.perf_counter() - start

        one, every, lone, lone_every = [], [], [], []
        goal = 0.8 * min(cores, 15)

        def fits(r):
            return r >= goal

        def one_round():
            one.append(sweep_seconds(1))
            every.append(sweep_seconds(cores))
            lone.append(lone_seconds(1))
            lone_every.append(lone_seconds(cores))

        until_settled(one_round, 3, max(rounds, 3), lambda: near(ratios(one, every), goal))
        speedups, costs, lone_ratios = ratios(one, every), ratios(one, lone), ratios(lone_every, every)
        one, every = statistics.median(one), statistics.median(every)
        lone, lone_every = statistics.median(lone), statistics.median(lone_every)
        speedup = one / every
        table.add(f"sweep of {seeds} camper games (8,000 frames each): games per second on all {cores} cores vs "
                  "one core", f"{seeds / every:.1f} games/s", f"{seeds / one:.1f} games/s", f"{speedup:.1f}×",
                  f"≥ {goal:.1f}× (0.8 × cores, up to 15)", speedup >= goal, speedups, fits)
        cost = one / lone
        table.add("sweep on one core, per game (a child process, samples and rows), vs the same game as a lone "
                  "`tavrel-lab --headless` run", format_time(one / seeds * 1e3, "ms"),
                  format_time(lone / seeds * 1e3, "ms"), f"{cost:.2f}×", "≤ 1.1×", cost <= 1.1, costs,
                  lambda r: r <= 1.1)
        # What the machine gives at that moment: on a shared machine the row above is bounded by the others' load
        table.add(f"the same sweep on all {cores} cores vs its games as lone headless runs, {cores} at a time",
                  f"{seeds / every:.1f} games/s", f"{seeds / lone_every:.1f} games/s", f"{lone_every / every:.2f}×",
                  "(none)", None, lone_ratios)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def compare(build, table, rounds):
    """Comparisons: one game under two rule sets over 100 seeds of 3,600 frames (the camper's, whose games last
    their frames; the game's detection radius against a wider one), each seed's pair in a child of the sweeps'
    pool: games per second on every core against one; and against the same games as lone headless runs, as
    many at a time as there are cores, which is what the shared machine gives at that moment."""
    note("comparisons ...")
    table.start()
    lab_binary = os.path.join(build, "lab", "tavrel-lab")
    cores = len(os.sched_getaffinity(0))
    seeds, games = 100, 200
    sides = [[], ["--rule", "detection=0.6"]]

    def timed(command):
        start = time.perf_counter()
        subprocess.run(command, cwd=ROOT, check=True, capture_output=True)
        return time.perf_counter() - start

    def compare_seconds(jobs):
        return timed([lab_binary, "--compare", "--rule-b", "detection=0.6", "--seeds", f"1-{seeds}", "--frames",
                      "3600", "--player", "camper", "--jobs", str(jobs), "--json"])

    def lone_game(game):
        return timed([lab_binary, "--headless", "--frames", "3600", "--seed", str(game // 2 + 1), "--player",
                      "camper"] + sides[game % 2])

    def lone_seconds():
        start = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(max_workers=cores) as pool:
            list(pool.map(lone_game, range(games)))
        return time.perf_counter() - start

    one, every, lone_every = [], [], []
    goal = 0.8 * min(cores, 15)

    def one_round():
        one.append(compare_seconds(1))
        every.append(compare_seconds(cores))
        lone_every.append(lone_seconds())

    until_settled(one_round, 3, max(rounds, 3), lambda: near(ratios(one, every), goal))
    speedups, lone_ratios = ratios(one, every), ratios(lone_every, every)
    one, every, lone_every = statistics.median(one), statistics.median(every), statistics.median(lone_every)
    speedup = one / every
    table.add(f"compare of {seeds} seeds under two rule sets (camper, 3,600 frames, {games} games): games per "
              f"second on all {cores} cores vs one core", f"{games / every:.1f} games/s",
              f"{games / one:.1f} games/s", f"{speedup:.1f}×", f"≥ {goal:.1f}× (0.8 × cores, up to 15)",
              speedup >= goal, speedups, lambda r: r >= goal)
    # What the machine gives at that moment: on a shared machine the row above is bounded by the others' load
    table.add(f"the same comparison on all {cores} cores vs its games as lone headless runs, {cores} at a time",
              f"{games / every:.1f} games/s", f"{games / lone_every:.1f} games/s", f"{lone_every / every:.2f}×",
              "(none)", None, lone_ratios)


def peak_resident_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def memory(build, table, seconds):
    """The game, the bare GLUT program and the bare loop of the same quads side by side; the game on top,
    where the pointer and so the keyboard are."""
    note(f"memory (until the peak settles, at most {seconds:g} s of play) ...")
    table.start()
    quiet = subprocess.DEVNULL
    bare = subprocess.Popen([os.path.join(build, "bench", "baseline_swap")], cwd=ROOT, stdout=quiet, stderr=quiet)
    quads = subprocess.Popen([os.path.join(build, "bench", "baseline_quads"), "7"], cwd=ROOT, stdout=quiet,
                             stderr=quiet)
    game = None
    try:
        wait_for_window(count=2)
        game = subprocess.Popen([os.path.join(build, "tavrel")], cwd=ROOT, stdout=quiet, stderr=quiet)
        wait_for_window(count=3)
        xdo("mousemove", "420", "420")
        xdo("key", "Return")
        # The peak grows while the game first meets its pictures, crowds and gauges; once it has stood still
        # for five seconds of play (and ten have passed) it is the figure
        started = last_change = time.monotonic()
        peak = peak_resident_mb(game.pid)
        while time.monotonic() - started < seconds:
            time.sleep(0.25)
            now = peak_resident_mb(game.pid)
            if now != peak:
                peak, last_change = now, time.monotonic()
            elif time.monotonic() - last_change >= 5.0 and time.monotonic() - started >= 10.0:
                break
        seconds = time.monotonic() - started
        ours, ref, drawn = peak_resident_mb(game.pid), peak_resident_mb(bare.pid), peak_resident_mb(quads.pid)
    finally:
        for p in (game, bare, quads):
            if p is not None:
                p.kill()
                p.wait()
    table.add(f"memory: peak resident after {seconds:.0f} s of play vs the bare GLUT program",
              f"{ours:.1f} MB", f"{ref:.1f} MB", f"+{ours - ref:.1f} MB", "≤ +20 MB", ours - ref <= 20.0)
    table.add("memory: the same, vs the bare loop drawing the same pictures (what the game itself adds)",
              f"{ours:.1f} MB", f"{drawn:.1f} MB", f"{ours - drawn:+.1f} MB", "(none)", None)


# --- The web build --------------------------------------------------------------------------------------

WEB_BUILD = os.environ.get("TAVREL_WEB_BUILD", os.path.join(ROOT, "build-web"))
NODE = ["node", "--no-experimental-fetch"]


def web(build, table, rounds):
    """The page in headless chromium beside the desktop game under Xvfb, both drawing in software; the
    mosquito pass in WebAssembly beside the native one on the same world; what the page transfers."""
    note("web build ...")
    table.start()
    measured, native, native_rounds = [], [], []

    def fits(r):
        return r >= 0.8

    def per_round(key, other="bare"):
        return [statistics.median(m[key]) / statistics.median(m[other]) for m in measured if m[key] and m[other]]

    def one_round():
        measured.append(json.loads(subprocess.run(NODE + [os.path.join(ROOT, "bench", "web_bench.mjs"), "3"], cwd=ROOT,
                                                  check=True, capture_output=True,
                                                  text=True).stdout.strip().splitlines()[-1]))
        rates = f3_frame_rates([os.path.join(build, "tavrel")], play=True)
        native.extend(rates)
        native_rounds.append(statistics.median(rates) if rates else float("nan"))

    until_settled(one_round, 2, rounds, lambda: near(per_round("panels"), 0.8))

    def against_native(key):
        return [statistics.median(m[key]) / n for m, n in zip(measured, native_rounds) if m[key]]

    unpaced = statistics.median(r for m in measured for r in m["unpaced"])
    paced = statistics.median(r for m in measured for r in m["paced"])
    ref = statistics.median(native)
    table.add("frame rate: the page in headless chromium, frames back to back (?unpaced) vs the desktop game "
              "under Xvfb (F3, default world)", f"{unpaced:.0f} fps", f"{ref:.0f} fps", f"{unpaced / ref:.2f}×",
              "(none)", None, against_native("unpaced"))
    table.add("frame rate: the page as a player gets it, one frame per screen refresh, vs the same desktop game",
              f"{paced:.0f} fps", f"{ref:.0f} fps", f"{paced / ref:.2f}×", "(none)", None, against_native("paced"))
    # The same seeded world, frames back to back, with every panel of the page open and filled and every
    # annotation drawn over the field, and with every panel closed and no annotation
    panels = statistics.median(r for m in measured for r in m["panels"])
    bare = statistics.median(r for m in measured for r in m["bare"])
    table.add("frame rate: the page with every panel and annotation on vs none, frames back to back, same world (?unpaced&seed=7)",
              f"{panels:.0f} fps", f"{bare:.0f} fps", f"{panels / bare:.2f}×", "≥ 0.8×", panels / bare >= 0.8,
              per_round("panels"), fits)

    def pass_time(command):
        words = subprocess.run(command, cwd=ROOT, check=True, capture_output=True, text=True).stdout.split()
        return float(words[words.index("pass_us") + 1]), words[words.index("digest") + 1]

    for kernel, label, goal in (([], "as each build runs it (native: its fastest kernel)", 0.5),
                                (["portable"], "both with the portable kernel (native: SSE2)", None)):
        wasm, ours_digest, nat, their_digest = [], set(), [], set()
        for _ in range(3):
            t, d = pass_time(NODE + [os.path.join(WEB_BUILD, "pass_probe.js"), "1000", "200"] + kernel)
            wasm.append(t)
            ours_digest.add(d)
            t, d = pass_time([os.path.join(build, "bench", "pass_probe"), "1000", "200"] + kernel)
            nat.append(t)
            their_digest.add(d)
        if ours_digest != their_digest:
            table.add(f"mosquito pass, 1,000: the WebAssembly and native worlds differ ({ours_digest} vs {their_digest})",
                      "", "", "", "", False)
            continue
        ours, ref = statistics.median(wasm), statistics.median(nat)
        ratio = ref / ours
        table.add(f"mosquito pass, 1,000 mosquitoes: WebAssembly with SIMD in node vs native, {label}",
                  f"{ours / 1000:.2f} ms", f"{ref / 1000:.2f} ms", f"{ratio:.2f}×",
                  "≥ 0.5×" if goal else "(none)", (ratio >= goal) if goal else None, ratios(nat, wasm),
                  (lambda r: r >= goal) if goal else None)

    files = measured[-1]["files"]
    # The spray cursor is fetched only when the right button first sprays
    files["spray-cursor.svg"] = os.path.getsize(os.path.join(WEB_BUILD, "site", "spray-cursor.svg"))
    total = sum(files.values()) / 1e6
    parts = ", ".join(f"{name} {size / 1e3:.0f} kB" for name, size in sorted(files.items(), key=lambda f: -f[1]))
    table.add(f"page transfer, everything the game needs ({parts})", f"{total:.2f} MB", "", "", "≤ 3 MB", total <= 3.0)


def main():
    if len(sys.argv) < 2:
        print("usage: run_bench.py BUILD_DIR [--quick] [--only SECTION,...]", file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    quick = "--quick" in sys.argv[2:]
    only = None
    if "--only" in sys.argv[2:]:
        only = sys.argv[sys.argv.index("--only") + 1].split(",")
    table = Table()
    sections = [
        (decoding, 3),
        (scale, 3),
        (watcher, 2 if quick else 5),
        (startup, 5 if quick else 15),
        (loading, 5 if quick else 15),
        (frame_rate, 1 if quick else 5),
        (crowd, 1 if quick else 4),
        (crowd_3500, 1 if quick else 4),
        (lab, 1 if quick else 5),
        (sweep, 1 if quick else 5),
        (compare, 1 if quick else 5),
        (memory, 10 if quick else 60),
        (web, 1 if quick else 3),
    ]
    began = time.monotonic()
    took = []
    for section, amount in sections:
        if only is not None and section.__name__ not in only:
            continue
        start = time.monotonic()
        try:
            section(build, table, amount)
        except (subprocess.CalledProcessError, RuntimeError, FileNotFoundError, KeyError, ValueError,
                ZeroDivisionError) as failure:
            # Named from the build directory, so that the table names no directory of this machine
            reason = str(failure).replace(os.path.abspath(build) + os.sep, "").replace(build + os.sep, "")
            table.add(f"{section.__name__}: could not be measured ({reason})", "", "", "", "", False)
        took.append(f"{section.__name__} {time.monotonic() - start:.0f} s")
        note(f"  ({took[-1]})")
    rendered = table.render() + (f"\n\nThe run took {time.monotonic() - began:.0f} s: " + ", ".join(took) +
                                 f"; load average {load_now():.1f} at its end.")
    print(rendered)
    with open(os.path.join(build, "bench_table.md"), "w") as saved:
        saved.write(rendered + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
