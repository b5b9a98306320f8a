#!/usr/bin/env python3
"""Measures what the launcher adds to a start: runs each command many times and prints the
median and 90th percentile wall time.

  python3 launcher/tools/measure-startup.py BUILD_DIR [RUNS]

Compared: the stand-in application alone; the test launcher carrying it (2 small licence
texts); the launcher carrying it plus a 32 MiB file; and, if built, the shipped launcher against
the application it carries, both without a display (the application then stops at once), and
the shipped launcher's time from its own start to the application's and from the application's
end to its own on Xvfb (strace and Xvfb needed; ptrace following the fork inflates these).
"""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def timed_runs(command, runs, env, check=True):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=check)
        times.append(time.perf_counter() - start)
    return times


def show(label, times):
    times = sorted(times)
    p90 = times[int(len(times) * 0.9) - 1]
    print(f"{label:58} median {statistics.median(times) * 1000:7.2f} ms   p90 {p90 * 1000:7.2f} ms")


def exec_stamps(trace):
    """pid -> time of its first successful execve, in the order of the trace (an execve can
    be split over an "unfinished" and a "resumed" line)."""
    stamps = {}
    if trace.exists():
        for line in trace.read_text().splitlines():
            words = line.split()
            if "execve" in line and line.rstrip().endswith("= 0") and words[0] not in stamps:
                stamps[words[0]] = float(words[1])
    return stamps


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
                    execs = exec_stamps(trace)
                    application = list(execs)[1] if len(execs) >= 2 else None
                found = subprocess.run([x_window, "find", application, "30000"], env=env,
                                       capture_output=True, text=True).stdout.split()
                if found:
                    subprocess.run([x_window, "close", found[0]], env=env, check=True)
                else:  # the launcher passes this on to the application and cleans up
                    os.kill(int(list(execs)[0]), signal.SIGTERM)
                tracer.wait(timeout=60)
                execs = exec_stamps(trace)
                (launcher_pid, launcher_exec), (app_pid, app_exec) = list(execs.items())[:2]
                lines = trace.read_text().splitlines()
                exited = {line.split()[0]: float(line.split()[1]) for line in lines if "+++ exited" in line}
                if found and launcher_pid in exited and app_pid in exited:
                    starts.append(app_exec - launcher_exec)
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
        carried_app = build / "launcher" / "kestrel_launcher_payload" / "Kestrel_Label_Gen_V2.0"
        if shipped.exists() and carried_app.exists():
            # Without a display the application gives up at once, so the difference between the
            # two is what the launcher adds around the real payload.
            headless = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            app_alone = timed_runs([carried_app], runs, headless, check=False)
            via_launcher = timed_runs([shipped], runs, headless, check=False)
            show("application alone, no display (stops at once)", app_alone)
            show(f"shipped launcher ({shipped.stat().st_size / 1e6:.1f} MB), no display", via_launcher)
            print(f"added by the shipped launcher: "
                  f"{(statistics.median(via_launcher) - statistics.median(app_alone)) * 1000:.2f} ms")
        if shipped.exists() and shutil.which("strace") and shutil.which("Xvfb"):
            starts, ends = shipped_gaps_ms(build, max(5, runs // 20))
            print(f"shipped launcher, {shipped.stat().st_size / 1e6:.1f} MB, {len(starts)} runs under strace:")
            show("  launcher start -> application start", starts)
            show("  application end -> launcher end", ends)

if __name__ == "__main__":
    main()
