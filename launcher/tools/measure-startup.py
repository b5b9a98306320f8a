#!/usr/bin/env python3
"""Measures what the launcher adds to a start: runs each command many times and prints the
median and 90th percentile wall time.

  python3 launcher/tools/measure-startup.py BUILD_DIR [RUNS]

Compared: the stand-in application alone; the test launcher carrying it (2 small licence
texts); the launcher carrying it plus a 32 MiB file; and, if built, the shipped launcher's time
from its own start to the application's exec (traced with strace when that is installed).
"""

import os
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


def exec_gap_ms(launcher, env):
    """Time from the launcher's execve to the application's execve, from strace timestamps."""
    with tempfile.NamedTemporaryFile("r") as trace:
        proc = subprocess.Popen(["strace", "-f", "-ttt", "-e", "trace=execve", "-o", trace.name, launcher],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(3)
        proc.terminate()
        proc.wait()
        stamps = [float(line.split()[1]) for line in trace.read().splitlines() if "execve(" in line
                  and "= 0" in line]
    return (stamps[1] - stamps[0]) * 1000 if len(stamps) >= 2 else None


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
        if shipped.exists() and env.get("DISPLAY") and subprocess.run(["which", "strace"],
                                                                       capture_output=True).returncode == 0:
            gap = exec_gap_ms(str(shipped), env)
            size = (build / "bin" / "Kestrel_Label_Gen").stat().st_size
            print(f"shipped launcher ({size / 1e6:.1f} MB): launcher exec to application exec "
                  f"{gap:.2f} ms (under strace)" if gap else "shipped launcher: no trace")


if __name__ == "__main__":
    main()
