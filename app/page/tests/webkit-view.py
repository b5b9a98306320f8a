#!/usr/bin/python3
"""Loads a page into a WebKitGTK web view, as the application shows it, and runs one script in it.

usage: webkit-view.py PAGE INIT_SCRIPT BODY [SCREENSHOT]

INIT_SCRIPT runs at document start (where the host's bridge would be defined). BODY is the body of
an async function that runs once the page has loaded; its result, converted to JSON text, is
written to standard output. With SCREENSHOT the screen is captured (imagemagick's import) first.
Needs a display: run it under xvfb-run.
"""
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

page_path, init_path, body_path = sys.argv[1:4]
screenshot = sys.argv[4] if len(sys.argv) > 4 else None
read = lambda path: open(path, encoding="utf-8").read()  # noqa: E731
outcome = {"code": 1}

content = WebKit2.UserContentManager()
content.add_script(WebKit2.UserScript(
    read(init_path), WebKit2.UserContentInjectedFrames.TOP_FRAME,
    WebKit2.UserScriptInjectionTime.START, None, None))
view = WebKit2.WebView.new_with_user_content_manager(content)
window = Gtk.Window()
window.set_default_size(970, 650)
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
