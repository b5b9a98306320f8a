"""End-to-end tests of the launcher: the real launcher code carrying a stand-in application.

Environment (set by CTest):
  KESTREL_TEST_LAUNCHER  launcher carrying the stand-in and the licence texts in KESTREL_TEST_PAYLOAD
  KESTREL_TEST_PAYLOAD   "name=file" entries, ";"-separated, in table order
  KESTREL_BIG_LAUNCHER   launcher carrying the stand-in and one 32 MiB file (KESTREL_BIG_FILE)
  KESTREL_FAIL_SYSCALL   helper that runs a program with one system call made to fail
"""

import errno
import filecmp
import json
import os
import re
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

LAUNCHER = os.environ["KESTREL_TEST_LAUNCHER"]
PAYLOAD = [tuple(item.split("=", 1)) for item in os.environ["KESTREL_TEST_PAYLOAD"].split(";")]
FOLDER_NAME = re.compile(r"Kestrel_Label_Gen-[0-9a-f]{32}")
APP = "Kestrel_Label_Gen_V2.0"
TIMEOUT = 60


class LauncherCase(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="kestrel-launcher-test-")
        self.work = Path(self._tmp.name)
        self.tmpdir = self.work / "tmp"
        self.tmpdir.mkdir()
        self.report_path = self.work / "report.json"

    def tearDown(self):
        for path in self.work.rglob("*"):
            if path.is_dir():
                path.chmod(0o755)
        self._tmp.cleanup()

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY") and not k.startswith("KESTREL_STANDIN_")}
        env["TMPDIR"] = str(self.tmpdir)
        env["LC_ALL"] = "C"
        env["KESTREL_STANDIN_REPORT"] = str(self.report_path)
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def run_launcher(self, args=(), launcher=LAUNCHER, input_text="", **kwargs):
        return subprocess.run([launcher, *args], input=input_text, capture_output=True, text=True,
                              timeout=TIMEOUT, **kwargs)

    def report(self):
        return json.loads(self.report_path.read_text())

    def runtime_folder_of(self, report):
        folder = Path(report["exe"]).parent
        self.assertEqual(folder.parent, self.tmpdir)
        self.assertRegex(folder.name, "^" + FOLDER_NAME.pattern + "$")
        return folder

    def assert_tmpdir_empty(self):
        self.assertEqual(sorted(os.listdir(self.tmpdir)), [])

    PREFIX = "Could not start Kestrel_Label_Gen.\n\n"

    def assert_failure(self, result, reason):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, self.PREFIX + reason + "\n")
        self.assertEqual(result.stdout, "")  # the application never ran
        self.assertFalse(self.report_path.exists())


class Arguments(LauncherCase):
    def test_arguments_arrive_unchanged(self):
        argument_lists = [
            ["first", "second", "third with a space"],
            [],
            ["", "  ", "tab\there", "new\nline"],
            ['"quoted"', "back\\slash\\", "it's", "$HOME", "*", "-", "--flag=value"],
            ["한국어", "Tiếng Việt", "中文"],
        ]
        for args in argument_lists:
            with self.subTest(args=args):
                result = self.run_launcher(args, env=self.env())
                self.assertEqual(result.returncode, 0, result.stderr)
                report = self.report()
                folder = self.runtime_folder_of(report)
                self.assertEqual(report["argv"], [str(folder / APP), *args])
                self.assert_tmpdir_empty()

    def test_working_folder_environment_and_standard_streams_are_the_launchers(self):
        cwd = self.work / "some working folder"
        cwd.mkdir()
        result = self.run_launcher(["x"], input_text="from standard input\n", cwd=cwd,
                                   env=self.env(KESTREL_STANDIN_MARKER="marker value",
                                                KESTREL_STANDIN_READ_STDIN=1))
        self.assertEqual(result.returncode, 0, result.stderr)
        report = self.report()
        self.assertEqual(report["cwd"], str(cwd))
        self.assertEqual(report["marker"], "marker value")
        self.assertEqual(report["stdin"], "from standard input\n")
        self.assertEqual(result.stdout, "stand-in stdout\n")
        self.assertEqual(result.stderr, "stand-in stderr\n")

    def test_relative_temporary_folder(self):
        result = self.run_launcher(cwd=self.work, env={**self.env(), "TMPDIR": "tmp"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(Path(self.report()["exe"]).parent.parent.name, "tmp")
        self.assert_tmpdir_empty()


class ExitCodes(LauncherCase):
    def test_exit_code_is_passed_on(self):
        for code in (0, 1, 3, 42, 255):
            with self.subTest(code=code):
                result = self.run_launcher(env=self.env(KESTREL_STANDIN_EXIT=code))
                self.assertEqual(result.returncode, code)
                self.assertEqual(result.stderr, "stand-in stderr\n")  # no message of its own
                self.assert_tmpdir_empty()

    def test_application_ended_by_a_signal_gives_128_plus_the_signal(self):
        for number in (signal.SIGTERM, signal.SIGKILL, signal.SIGSEGV):
            with self.subTest(signal=number):
                result = self.run_launcher(env=self.env(KESTREL_STANDIN_SIGNAL=int(number)))
                self.assertEqual(result.returncode, 128 + number)
                self.assert_tmpdir_empty()


class Payload(LauncherCase):
    def test_unpacks_exactly_the_payload_with_its_bytes_and_modes(self):
        copy = self.work / "copy"
        result = self.run_launcher(env=self.env(KESTREL_STANDIN_COPY_TO=copy))
        self.assertEqual(result.returncode, 0, result.stderr)
        files = sorted(str(p.relative_to(copy)) for p in copy.rglob("*") if p.is_file())
        self.assertEqual(files, sorted(name for name, _ in PAYLOAD))
        self.assertEqual(PAYLOAD[0][0], APP)
        for name, source in PAYLOAD:
            with self.subTest(entry=name):
                self.assertTrue(filecmp.cmp(copy / name, source, shallow=False))
        self.assert_tmpdir_empty()

    def test_folder_and_file_modes(self):
        # Seen from inside the run: the stand-in reports its own folder, which is still there.
        ready = self.work / "ready"
        process = subprocess.Popen([LAUNCHER], env=self.env(KESTREL_STANDIN_READY=ready,
                                                            KESTREL_STANDIN_SLEEP_MS=1000),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(ready.exists)
            (folder,) = list(self.tmpdir.iterdir())
            modes = {str(p.relative_to(folder)): stat.S_IMODE(p.lstat().st_mode)
                     for p in [folder, *folder.rglob("*")]}
            expected = {".": 0o700, "licenses": 0o700, APP: 0o700}
            expected.update({name: 0o600 for name, _ in PAYLOAD[1:]})
            self.assertEqual(modes, expected)
            self.assertEqual(process.wait(timeout=TIMEOUT), 0)
            self.assert_tmpdir_empty()
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


class CleanUp(LauncherCase):
    def test_extra_file_keeps_the_folder_but_every_payload_entry_goes(self):
        result = self.run_launcher(env=self.env(KESTREL_STANDIN_EXTRA=1, KESTREL_STANDIN_EXIT=5))
        self.assertEqual(result.returncode, 5)
        folder = self.runtime_folder_of(self.report())
        self.assertEqual(os.listdir(self.tmpdir), [folder.name])
        self.assertEqual(os.listdir(folder), ["extra.txt"])

    def test_stop_signals_reach_the_application_and_the_launcher_cleans_up(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number):
                ready = self.work / f"ready-{number}"
                process = subprocess.Popen([LAUNCHER], env=self.env(KESTREL_STANDIN_READY=ready,
                                                                    KESTREL_STANDIN_SLEEP_MS=30000),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                wait_for(ready.exists)
                process.send_signal(number)
                self.assertEqual(process.wait(timeout=TIMEOUT), 128 + number)
                self.assert_tmpdir_empty()


def nobody_can_run(path):
    """Whether user nobody can reach and execute the launcher (not the case in a private tree)."""
    try:
        return subprocess.run([path], user=65534, group=65534, extra_groups=[],
                              env={"TMPDIR": "/nonexistent"}, capture_output=True,
                              timeout=TIMEOUT).returncode == 1
    except (PermissionError, OSError):
        return False


class Failures(LauncherCase):
    def test_temporary_folder_missing_or_not_a_folder(self):
        (self.work / "a file").write_text("not a folder")
        cases = [
            (self.work / "missing", "No such file or directory (os error 2)"),
            (self.work / "missing" / "deeper", "No such file or directory (os error 2)"),
            # Fails for root too: nothing can be made below a regular file.
            (self.work / "a file", "Not a directory (os error 20)"),
            (self.work / "a file" / "below", "Not a directory (os error 20)"),
        ]
        for tmpdir, reason in cases:
            with self.subTest(tmpdir=tmpdir):
                self.assert_failure(self.run_launcher(env={**self.env(), "TMPDIR": str(tmpdir)}), reason)
                self.assertFalse((self.work / "missing").exists())  # no parents made

    def test_temporary_folder_not_writable(self):
        locked = self.tmpdir / "locked"
        locked.mkdir(mode=0o555)
        locked.chmod(0o555)
        self.work.chmod(0o755)
        self.tmpdir.chmod(0o755)
        if os.geteuid() == 0:
            # Permission bits do not stop root: run as nobody, if nobody can reach the launcher.
            if not nobody_can_run(LAUNCHER):
                self.skipTest("user nobody cannot execute the launcher from this tree")
            self.report_path = self.work / "nobody" / "report.json"  # nobody cannot write it
            run_as = dict(user=65534, group=65534, extra_groups=[])
        else:
            run_as = {}
        result = self.run_launcher(env={**self.env(), "TMPDIR": str(locked)}, **run_as)
        self.assert_failure(result, "Permission denied (os error 13)")
        self.assertEqual(os.listdir(locked), [])

    def test_write_failure_cleans_up_before_the_message(self):
        # A file-size limit makes the first write short and the next one fail, even for root.
        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        result = self.run_launcher(env=self.env(), preexec_fn=limit_file_size)
        self.assert_failure(result, "File too large (os error 27)")
        self.assert_tmpdir_empty()


class SystemFailures(LauncherCase):
    """Failures the file system cannot provoke, each made by failing one system call."""

    def run_failing(self, syscall, errno_value):
        result = self.run_launcher(env=self.env(), launcher=os.environ["KESTREL_FAIL_SYSCALL"],
                                   args=[syscall, str(errno_value), LAUNCHER])
        if result.returncode == 77:
            self.skipTest(result.stderr.strip())
        return result

    def test_each_failure_cleans_up_and_reports(self):
        cases = [
            # The random generator's own text: the status in hexadecimal.
            ("getrandom", errno.ENOSYS, "Could not create a runtime directory name (0x26)."),
            ("mkdirat", errno.EACCES, "Permission denied (os error 13)"),  # "licenses"
            ("clone3", errno.EAGAIN, "Resource temporarily unavailable (os error 11)"),  # the start
        ]
        for syscall, errno_value, reason in cases:
            with self.subTest(syscall=syscall):
                self.assert_failure(self.run_failing(syscall, errno_value), reason)
                self.assert_tmpdir_empty()

    def test_failed_wait_still_cleans_up(self):
        result = self.run_failing("wait4", errno.ECHILD)
        self.assertEqual(result.returncode, 1)
        # The application was started and may still be writing to the same standard error.
        self.assertIn(self.PREFIX + "No child processes (os error 10)\n", result.stderr)
        self.assert_tmpdir_empty()


class Concurrency(LauncherCase):
    def test_two_launchers_at_once_get_two_folders(self):
        reports = [self.work / "report-a.json", self.work / "report-b.json"]
        processes = [subprocess.Popen([LAUNCHER], env=self.env(KESTREL_STANDIN_REPORT=path,
                                                               KESTREL_STANDIN_SLEEP_MS=500),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                     for path in reports]
        for process in processes:
            _, stderr = process.communicate(timeout=TIMEOUT)
            self.assertEqual(process.returncode, 0, stderr)
        folders = [self.runtime_folder_of(json.loads(path.read_text())) for path in reports]
        self.assertNotEqual(folders[0], folders[1])
        self.assert_tmpdir_empty()


class Memory(LauncherCase):
    def test_payload_is_written_from_read_only_data_without_a_copy(self):
        big_launcher = os.environ["KESTREL_BIG_LAUNCHER"]
        big_file = Path(os.environ["KESTREL_BIG_FILE"])
        copy = self.work / "copy"
        result = self.run_launcher(launcher=big_launcher, env=self.env(KESTREL_STANDIN_COPY_TO=copy))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(filecmp.cmp(copy / "licenses" / big_file.name, big_file, shallow=False))
        memory = self.report()["launcher_memory"]
        payload_kib = big_file.stat().st_size // 1024
        print(f"launcher while waiting: {memory} kB; payload {payload_kib} kB", file=sys.stderr)
        # A heap copy of the payload would show up as anonymous memory at least its size.
        self.assertLess(memory["RssAnon"], payload_kib // 4)
        self.assert_tmpdir_empty()


def wait_for(condition, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out")
        time.sleep(0.02)


if __name__ == "__main__":
    unittest.main()
