#!/usr/bin/env python3
"""The headless batch: --jobs 2 against --jobs 1, --jobs 0 against xargs -P, and start-up to
the first child.

Usage: headless_batch.py PROGRAM STAMP [PAIRS] [STARTUP_RUNS]

PROGRAM is a built reelmorph-cli (what `reelmorph --convert` execs), STAMP the bench_stamp
helper. Measures the start of `reelmorph-cli --convert` to its first child, then makes 16
two-minute FLAC files, converts them to MP3 with it in interleaved pairs of runs (the order
inside a pair alternates), and compares with an `xargs -P` loop of the same ffmpeg command.
PAIRS 0 leaves the batches out. Prints "RESULT name value" lines; the details go to standard
error.
"""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FILES = 16
SECONDS = 120
# The same encoder arguments on both sides; the program adds nothing to a command.
FFMPEG = ["ffmpeg", "-nostdin", "-hide_banner", "-n", "-i"]
MP3 = ["-vn", "-c:a", "libmp3lame", "-b:a", "192k"]


def say(text):
    print(text, file=sys.stderr, flush=True)


def result(name, value):
    print(f"RESULT {name} {value}", flush=True)


def make_sources(folder):
    os.makedirs(folder)
    files = []
    for i in range(FILES):
        path = os.path.join(folder, f"track{i:02d}.flac")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        f"sine=frequency={220 + 40 * i}:sample_rate=44100:duration={SECONDS}",
                        "-ac", "2", "-c:a", "flac", path], check=True)
        files.append(path)
    return files


def write_app(folder, program, stamp):
    os.makedirs(folder)
    shutil.copy(program, os.path.join(folder, "reelmorph-cli"))
    mp3 = " ".join(FFMPEG + ['"<%InputFile%>"'] + MP3 + ['"<%OutputFile%>.mp3"'])
    with open(os.path.join(folder, "Transcoding.ini"), "w") as f:
        f.write(f"[Item0]\nTitle=MP3\nCommand0={mp3}\n")
        f.write(f'[Item1]\nTitle=Stamp\nCommand0={stamp} "<%OutputFile%>.stamp"\n')
    return os.path.join(folder, "reelmorph-cli")


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def count_outputs(folder):
    return sum(1 for n in os.listdir(folder) if n.endswith(".mp3"))


def run_program(program, files, out, jobs):
    fresh(out)
    started = time.monotonic()
    proc = subprocess.run([program, "--convert", "--format", "0", "--jobs", str(jobs),
                           "--folder", out] + files, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    elapsed = time.monotonic() - started
    if proc.returncode != 0 or count_outputs(out) != FILES:
        raise RuntimeError(f"--jobs {jobs}: exit {proc.returncode}, {count_outputs(out)} outputs")
    return elapsed


def run_xargs(files, out, parallel):
    fresh(out)
    script = ('b=${1##*/}; exec ' + " ".join(FFMPEG) + ' "$1" ' + " ".join(MP3) +
              ' "$0/${b%.*}.mp3" </dev/null >/dev/null 2>&1')
    started = time.monotonic()
    proc = subprocess.run(["xargs", "-0", "-P", str(parallel), "-n", "1", "sh", "-c", script,
                           out], input="\0".join(files).encode(), stdout=subprocess.DEVNULL)
    elapsed = time.monotonic() - started
    if proc.returncode != 0 or count_outputs(out) != FILES:
        raise RuntimeError(f"xargs: exit {proc.returncode}, {count_outputs(out)} outputs")
    return elapsed


def interleaved(pairs, first, second):
    """Pairs of runs, the order inside each pair alternating; returns both lists of times."""
    a, b = [], []
    for i in range(pairs):
        if i % 2 == 0:
            a.append(first())
            b.append(second())
        else:
            b.append(second())
            a.append(first())
        say(f"  pair {i + 1}: {a[-1]:.2f} s / {b[-1]:.2f} s = {a[-1] / b[-1]:.3f}")
    return a, b


def report_ratio(name, a, b):
    ratios = [x / y for x, y in zip(a, b)]
    result(f"{name}_ratio", f"{statistics.median(ratios):.4f}")
    result(f"{name}_ratio_min", f"{min(ratios):.4f}")
    result(f"{name}_ratio_max", f"{max(ratios):.4f}")
    result(f"{name}_a_s", f"{statistics.median(a):.3f}")
    result(f"{name}_b_s", f"{statistics.median(b):.3f}")


def first_child_ms(program, source, out, runs):
    """Start of the program to the start of its first child, as the child's own clock says."""
    times = []
    for _ in range(runs):
        fresh(out)
        stamp = os.path.join(out, "track00.stamp")
        started = time.monotonic_ns()
        proc = subprocess.Popen([program, "--convert", "--format", "1", "--folder", out, source],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not os.path.exists(stamp) and time.monotonic() < deadline:
            time.sleep(0.001)
        # Read before the cancel: it removes what the cancelled step wrote, the stamp too.
        with open(stamp) as f:
            times.append((int(f.read()) - started) / 1e6)
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=20)
    return times


def main():
    if len(sys.argv) < 3:
        say(__doc__)
        return 2
    program, stamp = sys.argv[1], sys.argv[2]
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    startup_runs = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    # The CPUs this process may use, as nproc counts them (a run under taskset gets fewer).
    cpus = len(os.sched_getaffinity(0)) or 1
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        os.environ.pop(name, None)

    with tempfile.TemporaryDirectory() as work:
        # The catalogue beside the copy, not the user's own; the batch log goes here too.
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"),
                          ("XDG_STATE_HOME", "home/.local/state")):
            os.environ[name] = os.path.join(work, sub)
            os.makedirs(os.environ[name], exist_ok=True)
        program = write_app(os.path.join(work, "app"), program, stamp)
        out = os.path.join(work, "out")
        result("cpus", cpus)

        # The step never reads its source, so an empty file will do.
        say("start-up to first child")
        source = os.path.join(work, "track00.flac")
        open(source, "wb").close()
        times = first_child_ms(program, source, out, startup_runs)
        result("first_child_ms", f"{statistics.median(times):.2f}")
        result("first_child_max_ms", f"{max(times):.2f}")
        if pairs <= 0:
            return 0

        say(f"making {FILES} sources of {SECONDS} s")
        files = make_sources(os.path.join(work, "src"))

        say("--jobs 2 against --jobs 1")
        a, b = interleaved(pairs, lambda: run_program(program, files, out, 2),
                           lambda: run_program(program, files, out, 1))
        report_ratio("jobs2_jobs1", a, b)

        say(f"--jobs 0 against xargs -P {cpus}")
        a, b = interleaved(pairs, lambda: run_program(program, files, out, 0),
                           lambda: run_xargs(files, out, cpus))
        report_ratio("jobs0_xargs", a, b)
        result("pairs", pairs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
