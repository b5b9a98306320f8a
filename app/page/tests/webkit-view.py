#!/usr/bin/python3
"""Loads a page into a WebKitGTK web view, as the application shows it, and runs one script in it.

usage: webkit-view.py [--size WIDTHxHEIGHT] PAGE INIT_SCRIPT BODY [SCREENSHOT]

INIT_SCRIPT runs at document start (where the host's bridge would be defined). BODY is the body of
an async function that runs once the page has loaded; its result, converted to JSON text, is
written to standard output. With SCREENSHOT the screen is captured (imagemagick's import) first.
The window is 970x650, the application's default size, unless --size says otherwise.
Needs a display: run it under xvfb-run.
"""
import argparse
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--size", default="970x650")
parser.add_argument("page")
parser.add_argument("init")
parser.add_argument("body")
parser.add_argument("screenshot", nargs="?")
arguments = parser.parse_args()
page_path, init_path, body_path, screenshot = arguments.page, arguments.init, arguments.body, arguments.screenshot
width, height = (int(part) for part in arguments.size.split("x"))
read = lambda path: open(path, encoding="utf-8").read()  # noqa: E731
outcome = {"code": 1}

content = WebKit2.UserContentManager()
content.add_script(WebKit2.UserScript(
    read(init_path), WebKit2.UserContentInjectedFrames.TOP_FRAME,
    WebKit2.UserScriptInjectionTime.START, None, None))
view = WebKit2.WebView.new_with_user_content_manager(content)
window = Gtk.Window()
window.set_default_size(width, height)
window.add(view)
window.show_all()


def finish(code):
    outcome["code"] = code
    Gtk.main_quit()
    return False


def ran(source, result):
    try:
        value = source.call_async_javascript_function_finish(result)
        print(value.to_json(0))
    except GLib.Error as error:
        print(f"script failed: {error.message}", file=sys.stderr)
        finish(1)
        return
    if not screenshot:
        finish(0)
        return

    # The script's last changes reach the screen a few frames later.
    def capture():
        subprocess.run(["import", "-window", "root", screenshot], check=False)
        return finish(0)
    GLib.timeout_add(500, capture)


def changed(source, event):
    if event == WebKit2.LoadEvent.FINISHED:
        source.call_async_javascript_function(read(body_path), -1, None, None, None, None, ran)


view.connect("load-changed", changed)
view.load_html(read(page_path), "about:blank")
GLib.timeout_add_seconds(120, lambda: (print("timed out", file=sys.stderr), finish(1))[1])
Gtk.main()
sys.exit(outcome["code"])
