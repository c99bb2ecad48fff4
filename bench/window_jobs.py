#!/usr/bin/env python3
"""Several files at once in the window: Jobs 2 against Jobs 1, and Jobs 0 (one per CPU)
against xargs -P of the same ffmpeg command.

Usage: window_jobs.py PROGRAM [PAIRS]

PROGRAM is a built reelmorph (the window). Makes 16 two-minute FLAC files and converts them
to MP3 with the window started as `reelmorph FILE...` (offscreen platform, private home, the
Jobs key in its setting.ini), in interleaved pairs of runs (the order inside a pair
alternates). A run lasts from the program's start to its batch record in the log, window
start-up included; the program is then told to end. Prints "RESULT name value" lines; the
details go to standard error.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from headless_batch import FFMPEG, FILES, MP3, count_outputs, fresh, interleaved, \
    make_sources, report_ratio, result, run_xargs, say


def write_app(folder, program, out, jobs):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(program, os.path.join(folder, "reelmorph"))
    step = os.path.join(os.path.dirname(program), "reelmorph-step")
    if os.path.exists(step):
        shutil.copy(step, os.path.join(folder, "reelmorph-step"))
    mp3 = " ".join(FFMPEG + ['"<%InputFile%>"'] + MP3 + ['"<%OutputFile%>.mp3"'])
    with open(os.path.join(folder, "Transcoding.ini"), "w") as f:
        f.write(f"[Item0]\nTitle=MP3\nCommand0={mp3}\n")
    with open(os.path.join(folder, "setting.ini"), "w") as f:
        f.write("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\n"
                f"SaveFolderPath={out}\nCheckUpdate=0\nJobs={jobs}\n")
    return os.path.join(folder, "reelmorph")


def run_window(app_folder, program, files, out, jobs, log):
    fresh(out)
    app = write_app(app_folder, program, out, jobs)
    if os.path.exists(log):
        os.remove(log)
    started = time.monotonic()
    proc = subprocess.Popen([app] + files, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = started + 600
    while time.monotonic() < deadline:
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                if "=== 結果:" in f.read():
                    break
        if proc.poll() is not None:
            raise RuntimeError(f"Jobs={jobs}: the window ended by itself ({proc.returncode})")
        time.sleep(0.02)
    elapsed = time.monotonic() - started
    proc.send_signal(signal.SIGTERM)
    proc.wait(timeout=30)
    if count_outputs(out) != FILES:
        raise RuntimeError(f"Jobs={jobs}: {count_outputs(out)} outputs")
    return elapsed


def main():
    if len(sys.argv) < 2:
        say(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    # The CPUs this process may use, as nproc counts them (a run under taskset gets fewer).
    cpus = len(os.sched_getaffinity(0)) or 1
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        os.environ.pop(name, None)
    os.environ["QT_QPA_PLATFORM"] = "offscreen"

    with tempfile.TemporaryDirectory() as work:
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"),
                          ("XDG_STATE_HOME", "home/.local/state"), ("XDG_RUNTIME_DIR", "run")):
            os.environ[name] = os.path.join(work, sub)
            os.makedirs(os.environ[name], mode=0o700, exist_ok=True)
        log = os.path.join(work, "home/.local/state/Reelmorph/reelmorph.log")
        app_folder = os.path.join(work, "app")
        out = os.path.join(work, "out")
        result("cpus", cpus)

        say(f"making {FILES} sources")
        files = make_sources(os.path.join(work, "src"))

        say("Jobs 2 against Jobs 1, through the window")
        a, b = interleaved(pairs, lambda: run_window(app_folder, program, files, out, 2, log),
                           lambda: run_window(app_folder, program, files, out, 1, log))
        report_ratio("window_jobs2_jobs1", a, b)

        say(f"Jobs 0 against xargs -P {cpus}")
        a, b = interleaved(pairs, lambda: run_window(app_folder, program, files, out, 0, log),
                           lambda: run_xargs(files, out, cpus))
        report_ratio("window_jobs0_xargs", a, b)
        result("pairs", pairs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
