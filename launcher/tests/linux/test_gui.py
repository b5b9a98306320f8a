"""Window tests of the launcher on a private Xvfb server (started here with -displayfd, so that
parallel tests never race for a display number).

Environment (set by CTest):
  KESTREL_X_WINDOW         the x_window helper
  KESTREL_TEST_LAUNCHER    launcher carrying the stand-in application
  KESTREL_SHIPPED_LAUNCHER build/bin/Kestrel_Label_Gen carrying the real application (optional)
  KESTREL_SHIPPED_PAYLOAD  its "name=file" entries, ";"-separated
"""

import filecmp
import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

X_WINDOW = os.environ["KESTREL_X_WINDOW"]
TIMEOUT = 60


class XServer:
    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            # -noreset: a server that resets when its last client leaves turns away a client that
            # connects meanwhile (the helper's short connections come and go beside the launcher's).
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", "1280x1024x24"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=TIMEOUT)


class WindowCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="kestrel-launcher-window-test-")
        self.work = Path(self._tmp.name)
        self.tmpdir = self.work / "tmp"
        self.tmpdir.mkdir()
        self.addCleanup(self._tmp.cleanup)

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if k != "WAYLAND_DISPLAY" and not k.startswith("KESTREL_STANDIN_")}
        env.update(DISPLAY=self.server.display, TMPDIR=str(self.tmpdir), LC_ALL="C")
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def x_window(self, *args):
        return subprocess.run([X_WINDOW, *args], env=self.env(), capture_output=True, text=True,
                              timeout=TIMEOUT)

    def find_window(self, pid):
        found = self.x_window("find", str(pid), str(TIMEOUT * 1000))
        self.assertEqual(found.returncode, 0, f"no window of process {pid}: {found.stderr}")
        window, _, title = found.stdout.rstrip("\n").partition(" ")
        return window, title

    def start(self, launcher, **env):
        process = subprocess.Popen([launcher], env=self.env(**env), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process


class FailureDialog(WindowCase):
    def test_failure_shows_a_dialog_and_waits_for_it_to_close(self):
        launcher = os.environ["KESTREL_TEST_LAUNCHER"]
        process = self.start(launcher, TMPDIR=self.work / "missing")
        window, title = self.find_window(process.pid)
        self.assertEqual(title, "Kestrel_Label_Gen")
        time.sleep(0.3)
        self.assertIsNone(process.poll(), "the launcher must wait until the dialog is closed")
        self.assertEqual(self.x_window("close", window).returncode, 0)
        stdout, stderr = process.communicate(timeout=TIMEOUT)
        self.assertEqual(process.returncode, 1)
        self.assertEqual(stderr, "Could not start Kestrel_Label_Gen.\n\n"
                                 "No such file or directory (os error 2)\n")


@unittest.skipUnless(os.environ.get("KESTREL_SHIPPED_LAUNCHER"), "no application built")
class ShippedLauncher(WindowCase):
    def test_runs_the_real_application_and_leaves_nothing_behind(self):
        process = self.start(os.environ["KESTREL_SHIPPED_LAUNCHER"],
                             XDG_DATA_HOME=self.work / "data", HOME=self.work)
        deadline = time.monotonic() + TIMEOUT
        children = []
        while not children and process.poll() is None and time.monotonic() < deadline:
            children = Path(f"/proc/{process.pid}/task/{process.pid}/children").read_text().split()
            time.sleep(0.02)
        self.assertEqual(len(children), 1, "the launcher must start the application")
        application = int(children[0])
        # The child is listed from the moment it is made, while it still runs the launcher's own
        # image; it is the application once its exec has happened.
        launcher_image = os.readlink(f"/proc/{process.pid}/exe")
        while os.readlink(f"/proc/{application}/exe") == launcher_image and time.monotonic() < deadline:
            time.sleep(0.02)
        (folder,) = list(self.tmpdir.iterdir())
        self.assertEqual(Path(os.readlink(f"/proc/{application}/exe")), folder / "Kestrel_Label_Gen_V2.0")
        payload = [item.split("=", 1) for item in os.environ["KESTREL_SHIPPED_PAYLOAD"].split(";")]
        unpacked = sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())
        self.assertEqual(unpacked, sorted(name for name, _ in payload))
        for name, source in payload:
            self.assertTrue(filecmp.cmp(folder / name, source, shallow=False), name)
        window, _ = self.find_window(application)
        self.assertEqual(self.x_window("close", window).returncode, 0)
        _, stderr = process.communicate(timeout=TIMEOUT)
        self.assertEqual(process.returncode, 0, stderr)
        self.assertEqual(os.listdir(self.tmpdir), [])


if __name__ == "__main__":
    unittest.main()
