#!/usr/bin/env python3
"""Every program of the Windows build runs from its own folder on any 64-bit Windows: it imports
only DLLs that Windows itself carries (or that the launcher unpacks beside it).

  self_contained.py OBJDUMP PROGRAM..."""
import re
import subprocess
import sys

# Windows' own DLLs; WebView2Loader.dll travels with the application in the launcher.
SYSTEM = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
          "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "shlwapi.dll", "bcrypt.dll", "msvcrt.dll",
          "ws2_32.dll", "uxtheme.dll", "dwmapi.dll", "shcore.dll", "version.dll", "crypt32.dll",
          "webview2loader.dll"}
objdump, programs = sys.argv[1], sys.argv[2:]
failures = []
for program in programs:
    listing = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
    for name in re.findall(r"DLL Name: (\S+)", listing):
        if name.lower() not in SYSTEM:
            failures.append(f"{program} needs {name}, which Windows does not carry")
for failure in failures:
    print(failure)
print(f"{len(failures)} DLL(s) that no Windows machine has" if failures else f"{len(programs)} program(s) need only Windows' own DLLs")
sys.exit(1 if failures else 0)
