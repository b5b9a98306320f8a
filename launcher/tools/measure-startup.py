#!/usr/bin/env python3
"""Measures what the launcher adds to a start: runs each command many times and prints the
median and 90th percentile wall time.

  python3 launcher/tools/measure-startup.py BUILD_DIR [RUNS]

Compared: the stand-in application alone; the test launcher carrying it (2 small licence
texts); the launcher carrying it plus a 32 MiB file; and, if built, the shipped launcher's time
from its own start to the application's and from the application's end to its own (strace and
Xvfb needed).
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def timed_runs(command, runs, env):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return times


def show(label, times):
    times = sorted(times)
    p90 = times[int(len(times) * 0.9) - 1]
    print(f"{label:58} median {statistics.median(times) * 1000:7.2f} ms   p90 {p90 * 1000:7.2f} ms")


def shipped_gaps_ms(build, runs):
    """For the shipped launcher on a private Xvfb: the time from the launcher's execve to the
    application's, and from the application's end to the launcher's, from strace timestamps
    (traced with seccomp-bpf, so only execve and exit stop the processes)."""
    x_window = build / "launcher" / "tests" / "kestrel_launcher_x_window"
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"],
                              pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        display = ":" + numbers.readline().strip()
    starts, ends = [], []
    try:
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, DISPLAY=display, TMPDIR=tmp)
            trace = Path(tmp).parent / f"kestrel-trace-{os.getpid()}"
            for _ in range(runs):
                tracer = subprocess.Popen(["strace", "--seccomp-bpf", "-f", "-ttt", "-e", "trace=execve,exit_group",
                                           "-o", str(trace), str(build / "bin" / "Kestrel_Label_Gen")],
                                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                application = None
                while application is None:
                    time.sleep(0.05)
                    lines = trace.read_text().splitlines() if trace.exists() else []
                    execs = [line.split()[0] for line in lines if "execve(" in line and "= 0" in line]
                    application = execs[1] if len(execs) >= 2 else None
                window = subprocess.run([x_window, "find", application, "30000"], env=env,
                                        capture_output=True, text=True).stdout.split()[0]
                subprocess.run([x_window, "close", window], env=env, check=True)
                tracer.wait(timeout=60)
                lines = trace.read_text().splitlines()
                execs = [line for line in lines if "execve(" in line and "= 0" in line]
                launcher_pid, app_pid = execs[0].split()[0], execs[1].split()[0]
                stamp = lambda line: float(line.split()[1])
                exited = {line.split()[0]: stamp(line) for line in lines if "+++ exited" in line}
                starts.append(stamp(execs[1]) - stamp(execs[0]))
                ends.append(exited[launcher_pid] - exited[app_pid])
                trace.unlink()
    finally:
        server.terminate()
        server.wait()
    return starts, ends


def main():
    build = Path(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    tests = build / "launcher" / "tests"
    with tempfile.TemporaryDirectory() as tmp:
        env = {k: v for k, v in os.environ.items() if not k.startswith("KESTREL_STANDIN_")}
        env["TMPDIR"] = tmp
        print(f"{runs} runs each, TMPDIR on {tmp}")
        alone = timed_runs([tests / "kestrel_launcher_standin"], runs, env)
        small = timed_runs([tests / "kestrel_test_launcher"], runs, env)
        big = timed_runs([tests / "kestrel_big_test_launcher"], runs, env)
        show("stand-in alone", alone)
        show("launcher + stand-in (2.0 MB payload)", small)
        show("launcher + stand-in + 32 MiB file", big)
        print(f"added by the launcher: {(statistics.median(small) - statistics.median(alone)) * 1000:.2f} ms "
              f"(small payload), {(statistics.median(big) - statistics.median(alone)) * 1000:.2f} ms (32 MiB)")
        shipped = build / "bin" / "Kestrel_Label_Gen"
        if shipped.exists() and shutil.which("strace") and shutil.which("Xvfb"):
            starts, ends = shipped_gaps_ms(build, max(5, runs // 20))
            print(f"shipped launcher, {shipped.stat().st_size / 1e6:.1f} MB, {len(starts)} runs under strace:")
            show("  launcher start -> application start", starts)
            show("  application end -> launcher end", ends)

if __name__ == "__main__":
    main()
