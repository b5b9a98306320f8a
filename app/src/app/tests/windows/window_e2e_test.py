#!/usr/bin/env python3
"""The Windows application under Wine, on its own Xvfb display.

Wine has no WebView2 runtime. With the real loader beside it, the program must fail at start-up
with the runtime's text. Beside the test loader (a WebView2Loader.dll of the tests whose objects
record every call in a log and take commands from a file), the real window, message loop, file
dialogs, safe save and language store run, and the log shows what the window did with WebView2.

Environment: KESTREL_APP_EXE (the built program), KESTREL_TEST_LOADER (the test loader DLL),
KESTREL_WINE_RUN and KESTREL_WINE_PREFIX (how to run it), KESTREL_WINE_DPI_PREFIX (a prefix of its
own for the DPI cases, whose registry they change), KESTREL_SCREENSHOT_DIR (optional).
    window_e2e_test.py [unittest arguments, e.g. TestLoaderWindow]
"""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

EXE = os.environ['KESTREL_APP_EXE']
TEST_LOADER = os.environ['KESTREL_TEST_LOADER']
WINE_RUN = os.environ['KESTREL_WINE_RUN']
PREFIX = os.environ['KESTREL_WINE_PREFIX']
DPI_PREFIX = os.environ.get('KESTREL_WINE_DPI_PREFIX', PREFIX + '-dpi')
SHOTS = os.environ.get('KESTREL_SCREENSHOT_DIR', '')
WINESERVER = '/usr/lib/wine/wineserver64'

TITLE = 'Kestrel Label Generator V2.0 | Quorren'
RUNTIME_TEXT = ('Error: WebView2 Runtime 초기화 실패. Microsoft Edge WebView2 Runtime 설치 상태를 확인하세요.\n')
LABEL_FILE = ('{"InputBitLabels":{"nNumberOfLabels":1,"LabelsArray":[{"nLabelId":0,"nIndex":3,'
              '"sLabel":"Start","sDescription":"d","sOriginalName":"InputBit[3]"}]}}')


def windows_path(path):
    return 'Z:' + path.replace('/', '\\')


class Display:
    """An Xvfb server of its own, on the first free display number."""

    def __init__(self, width=1600, height=1000):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write), '-screen', '0', f'{width}x{height}x24', '-nolisten', 'tcp',
             '-noreset'], pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ':' + f.readline().strip()

    def close(self):
        self.server.terminate()
        self.server.wait(10)

    def xdotool(self, *arguments, check=False):
        return subprocess.run(['xdotool', *arguments], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True, check=check, timeout=30).stdout.split()

    def visible_windows(self, name):
        return self.xdotool('search', '--onlyvisible', '--name', '^' + re.escape(name) + '$')

    def wait_window(self, name, count=1, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.visible_windows(name)
            if len(found) >= count:
                return found[-1]
            time.sleep(0.2)
        raise AssertionError(f'no window "{name}" appeared')

    def keys(self, window, *keys):
        self.xdotool('windowfocus', '--sync', window)
        time.sleep(0.3)
        self.xdotool('key', '--clearmodifiers', '--delay', '80', *keys)

    def type(self, window, text):
        self.xdotool('windowfocus', '--sync', window)
        time.sleep(0.3)
        self.xdotool('type', '--clearmodifiers', '--delay', '20', text)

    def click(self, window, x, y):
        """A click at x, y inside the window; negative values count from its right or bottom edge."""
        size = self.xdotool('getwindowgeometry', window)[-1].split('x')
        x = x if x >= 0 else int(size[0]) + x
        y = y if y >= 0 else int(size[1]) + y
        # Wine takes a click only once it has seen the pointer arrive.
        self.xdotool('mousemove', '--window', window, str(x - 5), str(y))
        time.sleep(0.3)
        self.xdotool('mousemove', '--window', window, str(x), str(y))
        time.sleep(0.3)
        self.xdotool('click', '1')

    def screenshot(self, name):
        if not SHOTS:
            return
        os.makedirs(SHOTS, exist_ok=True)
        subprocess.run(['import', '-display', self.name, '-window', 'root', os.path.join(SHOTS, name + '.png')],
                       check=False, capture_output=True, timeout=30)


class App:
    """One run of the program from a folder of its own, with the test loader or the real one beside it."""

    def __init__(self, display, loader=TEST_LOADER, prefix=PREFIX, local_app_data=None, fail=None, arguments=(),
                 cwd=None):
        self.folder = tempfile.mkdtemp(prefix='kestrel-window-')
        self.exe = os.path.join(self.folder, os.path.basename(EXE))
        shutil.copy(EXE, self.exe)
        if loader:
            shutil.copy(loader, os.path.join(self.folder, 'WebView2Loader.dll'))
        self.log_path = os.path.join(self.folder, 'webview.log')
        self.commands_path = os.path.join(self.folder, 'commands.txt')
        open(self.commands_path, 'w').close()
        env = dict(os.environ, DISPLAY=display.name, KESTREL_TEST_WEBVIEW_LOG=windows_path(self.log_path),
                   KESTREL_TEST_WEBVIEW_COMMANDS=windows_path(self.commands_path))
        if local_app_data:
            env['LOCALAPPDATA'] = windows_path(local_app_data)
        if fail:
            env['KESTREL_TEST_WEBVIEW_FAIL'] = fail
        # The program's output goes to files, read once it has ended: the programs of Wine's own
        # that the first window of a session starts (its desktop) take the program's output along
        # and hold it open after the program has gone, so a pipe would not reach its end.
        self.out_path = os.path.join(self.folder, 'stdout.txt')
        self.err_path = os.path.join(self.folder, 'stderr.txt')
        with open(self.out_path, 'wb') as out, open(self.err_path, 'wb') as err:
            self.process = subprocess.Popen([WINE_RUN, prefix, self.exe, *arguments], env=env, cwd=cwd, stdout=out,
                                            stderr=err, stdin=subprocess.DEVNULL)

    def send(self, **command):
        with open(self.commands_path, 'a', encoding='utf-8') as f:
            f.write(json.dumps(command, ensure_ascii=False) + '\n')

    def log(self):
        try:
            with open(self.log_path, encoding='utf-8') as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_log(self, pattern, count=1, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = [line for line in self.log() if re.search(pattern, line)]
            if len(found) >= count:
                return found
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise AssertionError(f'the log has no {count} lines matching {pattern!r}:\n' + '\n'.join(self.log()[-30:]))

    def posts(self):
        prefix = 'ICoreWebView2.PostWebMessageAsJson '
        return [line[len(prefix):] for line in self.log() if line.startswith(prefix)]

    def wait_posts(self, count, timeout=30):
        self.wait_log('^ICoreWebView2.PostWebMessageAsJson ', count, timeout)
        return self.posts()

    def wait_ready(self):
        self.wait_log('^navigation allowed about:blank$')

    def finish(self, timeout=30):
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)
            raise AssertionError('the program did not end:\n' + '\n'.join(self.log()[-30:]))
        with open(self.out_path, 'rb') as out, open(self.err_path, 'rb') as err:
            return self.process.returncode, out.read().decode('utf-8', 'replace'), err.read().decode('utf-8', 'replace')

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


class WindowCase(unittest.TestCase):
    width, height = 1600, 1000

    def setUp(self):
        self.display = Display(self.width, self.height)
        self.addCleanup(self.display.close)
        self.files = tempfile.mkdtemp(prefix='kestrel-files-')
        self.addCleanup(shutil.rmtree, self.files, True)

    def start(self, **options):
        app = App(self.display, **options)
        self.addCleanup(app.close)
        return app

    def close_normally(self, app):
        app.send(do='wm-close')
        code, _, err = app.finish()
        self.assertEqual(code, 0, err)


class TestLoaderWindow(WindowCase):
    def test_creation_settings_and_handlers_in_order_then_release(self):
        app = self.start()
        app.wait_ready()
        log = app.log()
        create = log[0]
        self.assertRegex(create, r'^CreateCoreWebView2EnvironmentWithOptions browser=\(null\) '
                                 r'data=.+\\Oberlund/WebView2\\Kestrel_Label_Gen \(exists\) options=\(null\)$')
        self.assertIn('ICoreWebView2Environment.CreateCoreWebView2Controller KestrelDesktopWindow hidden', log)
        ordered = [line for line in log if line.startswith(('ICoreWebView2Settings.put_', 'ICoreWebView2.add_',
                                                            'ICoreWebView2.NavigateToString',
                                                            'ICoreWebView2Controller.get_CoreWebView2'))]
        self.assertEqual([re.sub(r'^(ICoreWebView2.NavigateToString) .*', r'\1', line) for line in ordered], [
            'ICoreWebView2Controller.get_CoreWebView2',
            'ICoreWebView2Settings.put_IsStatusBarEnabled 0',
            'ICoreWebView2Settings.put_AreDevToolsEnabled 0',
            'ICoreWebView2Settings.put_AreBrowserAcceleratorKeysEnabled 0',
            'ICoreWebView2Settings.put_AreDefaultContextMenusEnabled 0',
            'ICoreWebView2.add_NavigationStarting',
            'ICoreWebView2.add_NewWindowRequested',
            'ICoreWebView2.add_WindowCloseRequested',
            'ICoreWebView2.add_WebMessageReceived',
            'ICoreWebView2.NavigateToString',
        ])
        self.assertIn('page language ko', log)
        # Shown only after the page was handed over.
        self.assertLess(log.index(next(l for l in log if l.startswith('ICoreWebView2.NavigateToString'))),
                        log.index('ICoreWebView2Controller.put_IsVisible 1'))
        self.close_normally(app)
        log = app.log()
        self.assertEqual([l for l in log if l.startswith('unexpected')], [])
        tail = [l for l in log if l in ('ICoreWebView2Controller.Close', 'WebView destroyed',
                                       'ICoreWebView2Controller destroyed', 'ICoreWebView2Environment destroyed')]
        self.assertEqual(tail, ['ICoreWebView2Controller.Close', 'ICoreWebView2Controller destroyed',
                                'WebView destroyed', 'ICoreWebView2Environment destroyed'])

    def test_navigation_guard_and_new_windows(self):
        app = self.start()
        app.wait_ready()
        for uri in ('https://example.com/', 'about:blank#table', 'data:text/html,<p>x', 'file:///C:/x.html',
                    'about:blank', 'about:blankx'):
            app.send(do='navigate', uri=uri)
        app.send(do='new-window', uri='https://example.com/popup')
        app.wait_log('^ICoreWebView2NewWindowRequestedEventArgs.put_Handled')
        decisions = [l for l in app.log() if l.startswith('navigation ')]
        self.assertEqual(decisions, [
            'navigation allowed about:blank',
            'navigation cancelled https://example.com/',
            'navigation allowed about:blank#table',
            # A data: page only as the first navigation.
            'navigation cancelled data:text/html,<p>x',
            'navigation cancelled file:///C:/x.html',
            'navigation allowed about:blank',
            'navigation cancelled about:blankx',
        ])
        self.assertIn('ICoreWebView2NewWindowRequestedEventArgs.put_Handled 1', app.log())
        self.close_normally(app)

    def test_open_through_the_open_dialog(self):
        labels = os.path.join(self.files, 'Labels.jsn')
        with open(labels, 'w') as f:
            f.write(LABEL_FILE)
        app = self.start()
        app.wait_ready()
        app.send(do='message', json=json.dumps({'op': 'open', 'ext': 'jsn', 'title': 'Open the label file'}))
        dialog = self.display.wait_window('Open the label file')
        time.sleep(1)
        self.display.screenshot('windows-open-dialog-96dpi')
        # A name that does not exist is not opened: the dialog says so and stays.
        self.display.type(dialog, windows_path(os.path.join(self.files, 'Missing.jsn')))
        self.display.keys(dialog, 'Return')
        time.sleep(2)
        self.assertEqual(app.posts(), [])
        self.display.screenshot('windows-open-dialog-missing-file-96dpi')
        # The notice is the one window without a name; its one button is in the middle at the bottom.
        known = set(self.display.visible_windows(TITLE)) | {dialog}
        notices = [w for w in self.display.xdotool('search', '--onlyvisible', '--name', '') if w not in known]
        self.assertTrue(notices)
        for notice in notices:
            width = int(self.display.xdotool('getwindowgeometry', notice)[-1].split('x')[0])
            self.display.click(notice, width // 2, -22)
        time.sleep(1)
        self.display.keys(dialog, 'ctrl+a')
        self.display.type(dialog, windows_path(labels))
        self.display.keys(dialog, 'Return')
        reply = json.loads(app.wait_posts(1)[0])
        self.assertEqual(list(reply), ['data'])
        self.assertEqual(list(reply['data']), ['rows', 'path'])
        self.assertEqual(reply['data']['path'], windows_path(labels))
        self.assertEqual(reply['data']['rows'][0]['label'], 'Start')
        # Escape is a cancel, answered at once with exactly this text.
        app.send(do='message', json=json.dumps({'op': 'open', 'ext': 'xlsm', 'title': 'Open again'}))
        again = self.display.wait_window('Open again')
        self.display.keys(again, 'Escape')
        self.assertEqual(app.wait_posts(2)[1], '{"cancelled":true}')
        self.close_normally(app)

    def test_save_through_the_save_dialog(self):
        app = self.start()
        app.wait_ready()
        rows = [{'kind': 'InputBit', 'index': 3, 'label': 'Start', 'description': 'd', 'original': 'InputBit[3]'}]
        app.send(do='message', json=json.dumps({'op': 'save', 'ext': 'jsn', 'title': 'Save the label file',
                                                'name': 'Labels.jsn', 'rows': rows}))
        dialog = self.display.wait_window('Save the label file')
        time.sleep(1)
        self.display.screenshot('windows-save-dialog-96dpi')
        self.display.keys(dialog, 'ctrl+a')
        # Typed without an extension: the filter's is added.
        self.display.type(dialog, windows_path(os.path.join(self.files, 'Saved')))
        self.display.keys(dialog, 'Return')
        reply = json.loads(app.wait_posts(1)[0])
        target = os.path.join(self.files, 'Saved.jsn')
        self.assertEqual(reply, {'data': {'path': windows_path(target)}})
        with open(target, encoding='utf-8') as f:
            written = json.load(f)
        self.assertEqual(written['InputBitLabels']['LabelsArray'][0]['sLabel'], 'Start')
        self.assertEqual(sorted(os.listdir(self.files)), ['Saved.jsn'])
        self.close_normally(app)

    def test_dropped_files_become_dropped_paths_and_the_pages_own_go(self):
        first = os.path.join(self.files, 'First.jsn')
        second = os.path.join(self.files, 'Second.jsn')
        for path in (first, second):
            with open(path, 'w') as f:
                f.write(LABEL_FILE)
        app = self.start()
        app.wait_ready()
        # A page object that is no file is skipped; the first file opens without a dialog.
        app.send(do='message', json='{"op":"open","ext":"jsn"}', objects=[None, windows_path(first)])
        app.send(do='message', json='{"op":"open","ext":"jsn"}', objects=[windows_path(second), windows_path(first)])
        posts = app.wait_posts(2)
        self.assertEqual([json.loads(p)['data']['path'] for p in posts], [windows_path(first), windows_path(second)])
        # A path the page wrote itself is never opened: the dialog asks instead.
        app.send(do='message', json=json.dumps({'op': 'open', 'ext': 'jsn', 'title': 'Choose yourself',
                                                'droppedPaths': [windows_path(first)]}))
        dialog = self.display.wait_window('Choose yourself')
        self.display.keys(dialog, 'Escape')
        self.assertEqual(app.wait_posts(3)[2], '{"cancelled":true}')
        # From another address than the page's, nothing is taken.
        app.send(do='message', source='https://example.com/', json='{"op":"open","ext":"jsn"}',
                 objects=[windows_path(first)])
        # Nested far deeper than any request: dropped without a reply, and the next one is answered.
        deep = '{"op":"open","ext":"jsn","x":' + '[' * 100000 + ']' * 100000 + '}'
        app.send(do='message', json=deep, objects=[windows_path(second)])
        app.send(do='message', json='{"op":"open","ext":"jsn"}', objects=[windows_path(second)])
        posts = app.wait_posts(4)
        time.sleep(1)
        self.assertEqual(len(app.posts()), 4)
        self.assertEqual(json.loads(posts[3])['data']['path'], windows_path(second))
        self.close_normally(app)

    def test_close_without_unsaved_edits_ends_at_once(self):
        app = self.start()
        app.wait_ready()
        app.send(do='page-close')
        code, _, err = app.finish()
        self.assertEqual(code, 0, err)
        self.assertIn('ICoreWebView2.get_DocumentTitle', app.log())

    def test_language_is_stored_under_local_app_data_and_read_at_the_next_start(self):
        # Wine sets LOCALAPPDATA itself, to the prefix's profile: the store is found through the data
        # folder the window made beside it.
        app = self.start()
        app.wait_ready()
        data = re.search(r' data=C:(\\users\\[^\\]+\\AppData\\Local)\\Oberlund/WebView2\\Kestrel_Label_Gen ',
                         app.log()[0])
        self.assertIsNotNone(data, app.log()[0])
        local = os.path.join(PREFIX, 'drive_c', data.group(1).replace('\\', '/').lstrip('/'))
        self.assertTrue(os.path.isdir(os.path.join(local, 'Oberlund', 'WebView2', 'Kestrel_Label_Gen')))
        stored = os.path.join(local, 'Oberlund', 'Kestrel_Label_Gen', 'language.txt')
        app.send(do='message', json='{"op":"language","code":"en-GB"}')
        app.wait_log('^ICoreWebView2ObjectCollectionView.get_Count 0$')
        self.close_normally(app)
        with open(stored, 'rb') as f:
            self.assertEqual(f.read(), b'en')
        self.assertEqual(app.posts(), [])
        again = self.start()
        again.wait_ready()
        self.assertIn('page language en', again.log())
        again.send(do='message', json='{"op":"language"}')
        self.close_normally(again)
        with open(stored, 'rb') as f:
            self.assertEqual(f.read(), b'ko')


class QuestionAndCommandLine(WindowCase):
    """The unsaved-edit question's answers, and a file given on the command line: a class, and so a
    Wine session, of their own, which runs beside the others."""

    def test_close_asks_only_with_unsaved_edits_and_keeps_or_discards_as_answered(self):
        # Either way of asking to close. The default button keeps the edits, Enter or Space on it
        # (Wine's task dialog takes no Escape); the other button discards them.
        for close, keep in (('wm-close', 'Return'), ('page-close', 'space')):
            with self.subTest(close=close):
                app = self.start()
                app.wait_ready()
                main = self.display.wait_window(TITLE)
                app.send(do='title', text='*' + TITLE)
                app.send(do=close)
                # The question has the main window's title.
                self.display.wait_window(TITLE, count=2)
                question = next(w for w in self.display.visible_windows(TITLE) if w != main)
                time.sleep(1.5)
                self.display.screenshot(f'windows-unsaved-question-{close}-96dpi')
                self.assertIn('ICoreWebView2.get_DocumentTitle', app.log())
                self.display.keys(question, keep)
                self.wait_windows(TITLE, 1)
                time.sleep(1)
                self.assertIsNone(app.process.poll(), 'kept: the window stays')
                self.assertNotIn('ICoreWebView2Controller.Close', app.log())
                # Asked again, the other button discards the edits and the window closes.
                app.send(do=close)
                self.display.wait_window(TITLE, count=2)
                question = next(w for w in self.display.visible_windows(TITLE) if w != main)
                time.sleep(1)
                self.display.keys(question, 'shift+Tab')
                time.sleep(0.5)
                self.display.screenshot(f'windows-unsaved-question-{close}-discard-chosen-96dpi')
                self.display.keys(question, 'Return')
                code, _, err = app.finish()
                self.assertEqual(code, 0, err)
                self.assertIn('ICoreWebView2Controller.Close', app.log())

    def wait_windows(self, name, count, timeout=30):
        deadline = time.time() + timeout
        while len(self.display.visible_windows(name)) != count:
            if time.time() > deadline:
                raise AssertionError(f'not {count} windows "{name}"')
            time.sleep(0.2)

    def test_a_file_given_on_the_command_line_opens_as_a_drop_once(self):
        labels = os.path.join(self.files, 'Labels.jsn')
        with open(labels, 'w') as f:
            f.write(LABEL_FILE)
        book = os.path.join(self.files, 'io map.xlsx')
        with open(book, 'wb') as f:
            f.write(b'not a workbook')
        # The argument as given, the folder it is taken from, the file it names, its direction.
        cases = [(windows_path(labels), None, labels, 'jsn'), ('io map.xlsx', self.files, book, 'xlsx')]
        for argument, cwd, path, direction in cases:
            with self.subTest(argument=argument):
                app = self.start(arguments=[argument], cwd=cwd)
                app.wait_ready()
                script = app.wait_log('^ICoreWebView2.ExecuteScript ')[0]
                log = app.log()
                self.assertLess(log.index('ICoreWebView2.add_WebMessageReceived'),
                                log.index('ICoreWebView2.add_NavigationCompleted'))
                # Once the page has loaded: the direction first, then the stand-in's drop.
                self.assertLess(log.index('navigation completed about:blank'), log.index(script))
                direction_at = script.find(f"mode.value = '{direction}'")
                drop_at = script.find('new File([], ' + json.dumps(os.path.basename(path)) + ')')
                self.assertTrue(0 < direction_at < drop_at, script)
                # The page's open request from its drop listener: the stand-in comes as null, and the
                # page's own droppedPaths never counts.
                app.send(do='message', objects=[None],
                         json=json.dumps({'op': 'open', 'ext': direction, 'droppedPaths': ['C:\\other.jsn']}))
                reply = json.loads(app.wait_posts(1)[0])
                if direction == 'jsn':
                    self.assertEqual(reply['data']['path'], windows_path(labels))
                    self.assertEqual(reply['data']['rows'][0]['label'], 'Start')
                else:
                    self.assertEqual(reply['path'], windows_path(book), reply)
                # Only once: the same request again finds no file and asks.
                app.send(do='message', objects=[None],
                         json=json.dumps({'op': 'open', 'ext': direction, 'title': 'Choose again'}))
                dialog = self.display.wait_window('Choose again')
                self.display.keys(dialog, 'Escape')
                self.assertEqual(app.wait_posts(2)[1], '{"cancelled":true}')
                self.close_normally(app)
                self.assertEqual(len([l for l in app.log() if l.startswith('ICoreWebView2.ExecuteScript ')]), 1)


class StartupFailure(WindowCase):
    def assert_runtime_failure(self, app, reason):
        code, out, err = app.finish()
        self.assertEqual(code, 1)
        self.assertEqual(out, '')
        self.assertTrue(err.startswith(RUNTIME_TEXT), err)
        self.assertRegex(err[len(RUNTIME_TEXT):], reason)
        self.assertEqual(self.display.visible_windows(TITLE), [])

    def test_real_loader_without_a_runtime(self):
        real = os.path.join(os.path.dirname(EXE), 'WebView2Loader.dll')
        app = self.start(loader=real)
        # The loader's own failure, as the system words its code.
        self.assert_runtime_failure(app, r'^\S[^\n]* \(0x[0-9A-F]{8}\)\n$')

    def test_no_loader_beside_the_program(self):
        app = self.start(loader=None)
        self.assert_runtime_failure(app, r'^\S[^\n]* \(os error 126\)\n$')

    def test_environment_that_never_arrives(self):
        app = self.start(fail='environment-empty')
        code, _, err = app.finish()
        self.assertEqual((code, err), (1, 'Error: WebView2 environment is unavailable\n'))


    def test_controller_that_never_arrives_leaves_no_window(self):
        app = self.start(fail='controller')
        code, _, err = app.finish()
        self.assertEqual((code, err), (1, 'Error: WebView2 controller is unavailable\n'))
        self.assertEqual(self.display.visible_windows(TITLE), [])


def set_dpi(dpi):
    env = dict(os.environ, WINEPREFIX=DPI_PREFIX)
    subprocess.run([WINE_RUN, DPI_PREFIX, 'reg', 'add', 'HKCU\\Control Panel\\Desktop', '/v', 'LogPixels', '/t',
                    'REG_DWORD', '/d', str(dpi), '/f'], env=env, capture_output=True, check=True, timeout=120)
    # The server keeps the old value for its clients: a new one reads the new.
    subprocess.run([WINESERVER, '-w'], env=env, check=False, timeout=120)


class Placement(unittest.TestCase):
    def place(self, dpi, width, height, dialog=False):
        set_dpi(dpi)
        display = Display(width, height)
        self.addCleanup(display.close)
        app = App(display, prefix=DPI_PREFIX)
        self.addCleanup(app.close)
        app.wait_ready()
        placement = app.wait_log('^placement ')[0].split()
        window = list(map(int, placement[2:6]))
        work = list(map(int, placement[7:11]))
        self.assertEqual(int(placement[12]), dpi)
        bounds = list(map(int, app.wait_log(r'^ICoreWebView2Controller.put_Bounds ')[0].split()[1:]))
        if dialog:
            app.send(do='message', json=json.dumps({'op': 'open', 'ext': 'xlsm', 'title': 'Open a workbook'}))
            shown = display.wait_window('Open a workbook')
            time.sleep(1.5)
            display.screenshot(f'windows-open-dialog-{dpi}dpi-{width}x{height}')
            display.keys(shown, 'Escape')
            app.wait_posts(1)
            app.send(do='message', json=json.dumps({'op': 'save', 'ext': 'xlsx', 'title': 'Save a workbook',
                                                    'name': 'Kestrel_Label_20_Word.xlsx', 'rows': []}))
            shown = display.wait_window('Save a workbook')
            time.sleep(1.5)
            display.screenshot(f'windows-save-dialog-{dpi}dpi-{width}x{height}')
            display.keys(shown, 'Escape')
            app.wait_posts(2)
        app.send(do='wm-close')
        code, _, err = app.finish()
        self.assertEqual(code, 0, err)
        return window, work, bounds

    def assert_centred(self, window, work):
        w, h = window[2] - window[0], window[3] - window[1]
        ww, wh = work[2] - work[0], work[3] - work[1]
        self.assertLessEqual(w, ww)
        self.assertLessEqual(h, wh)
        self.assertEqual(window[0], work[0] + (ww - w) // 2)
        self.assertEqual(window[1], work[1] + (wh - h) // 2)

    def test_client_area_scaled_and_centred_at_96_and_144_dpi(self):
        for dpi, client in ((96, [0, 0, 970, 650]), (144, [0, 0, 1455, 975])):
            with self.subTest(dpi=dpi):
                window, work, bounds = self.place(dpi, 1920, 1200, dialog=True)
                self.assertEqual(bounds, client)
                self.assert_centred(window, work)

    def test_a_small_screen_clamps_the_window_to_its_work_area(self):
        # Screens smaller than the window but not than its minimum size (which wins over the work
        # area: 550 by 350 is 825 by 525 at 144 dpi).
        for dpi, width, height in ((96, 800, 600), (144, 1024, 700)):
            with self.subTest(dpi=dpi):
                window, work, bounds = self.place(dpi, width, height)
                self.assertEqual(window[2] - window[0], work[2] - work[0])
                self.assertEqual(window[3] - window[1], work[3] - work[1])
                self.assert_centred(window, work)
                self.assertLess(bounds[2], 970 * dpi // 96)


if __name__ == '__main__':
    unittest.main(verbosity=2)
