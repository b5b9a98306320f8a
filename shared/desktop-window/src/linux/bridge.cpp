#include "linux/bridge.h"

#include <nlohmann/json.hpp>

namespace kestrel::bridge {

namespace {

// Kept free of the page: it only defines window.chrome.webview and an internal, non-enumerable
// entry point for the host. Dropped files: WebKitGTK gives the page's drop event an empty file
// list, so the drop event gets a list of stand-in File objects named like the files the host saw
// dropped; only these stand-ins carry a token that the host maps back to a path.
constexpr std::string_view script = R"js((() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.kestrelHost;
  if (!channel || (window.chrome && window.chrome.webview)) return;

  const events = new EventTarget();
  let parts = [];
  const tokens = new WeakMap();
  let dragged = null;

  const asJson = (message) => {
    const text = JSON.stringify(message);
    return text === undefined ? 'null' : text;
  };

  const webview = Object.freeze({
    postMessage(message) {
      channel.postMessage(JSON.stringify([asJson(message), null]));
    },
    postMessageWithAdditionalObjects(message, additionalObjects) {
      if (additionalObjects == null || typeof additionalObjects.length !== 'number') {
        throw new TypeError('additionalObjects must be an array-like list');
      }
      const list = Array.from(additionalObjects, (item) => tokens.get(item) ?? null);
      channel.postMessage(JSON.stringify([asJson(message), list]));
    },
    addEventListener(type, listener, options) {
      events.addEventListener(type, listener, options);
    },
    removeEventListener(type, listener, options) {
      events.removeEventListener(type, listener, options);
    },
  });

  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });

  Object.defineProperty(window, '__kestrelHost', {
    value: Object.freeze({
      deliver(text) {
        events.dispatchEvent(new MessageEvent('message', { data: JSON.parse(text) }));
      },
      deliverPart(text, last) {
        parts.push(text);
        if (!last) return;
        const whole = parts.join('');
        parts = [];
        events.dispatchEvent(new MessageEvent('message', { data: JSON.parse(whole) }));
      },
      draggedFiles(dropId, names) {
        if (names.length === 0) {
          dragged = null;
          return;
        }
        const files = names.map((name, index) => {
          const file = new File([], name);
          tokens.set(file, [dropId, index]);
          return file;
        });
        dragged = files;
      },
      // A file handed to the program rather than dragged (it was started with it): the page
      // gets the same drop event a drag would bring.
      dropFiles(dropId, names) {
        this.draggedFiles(dropId, names);
        const target = document.body || document.documentElement;
        if (!target) return;
        for (const type of ['dragenter', 'dragover', 'drop']) {
          target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() }));
        }
      },
    }),
  });

  const withFiles = (dataTransfer, files) => {
    const made = new DataTransfer();
    for (const file of files) made.items.add(file);
    Object.defineProperty(dataTransfer, 'files', { value: made.files, configurable: true });
    Object.defineProperty(dataTransfer, 'items', { value: made.items, configurable: true });
    const types = Array.from(dataTransfer.types || []);
    if (!types.includes('Files')) types.push('Files');
    Object.defineProperty(dataTransfer, 'types', { value: Object.freeze(types), configurable: true });
  };

  // Runs before every listener of the page, so the page sees the files in its own handlers.
  for (const type of ['dragenter', 'dragover']) {
    window.addEventListener(type, (event) => {
      const dataTransfer = event.dataTransfer;
      if (!dragged || !dataTransfer) return;
      const types = Array.from(dataTransfer.types || []);
      if (!types.includes('Files')) {
        types.push('Files');
        Object.defineProperty(dataTransfer, 'types', { value: Object.freeze(types), configurable: true });
      }
    }, true);
  }
  // Also when the web view does hand the page files: only the stand-ins lead the host to paths.
  window.addEventListener('drop', (event) => {
    const files = dragged;
    dragged = null;
    if (files && event.dataTransfer) withFiles(event.dataTransfer, files);
  }, true);
})();
)js";

}  // namespace

// The view points at a constant that lives as long as the program. Running the script again in the
// same page changes nothing, since it returns early once window.chrome.webview exists.
std::string_view user_script() { return script; }

// The guard before "&&" makes the call do nothing in a page where the script did not install its
// entry point.
std::string_view deliver_function_body() {
    // The JSON text arrives as the argument `text` and is parsed in the page: it never becomes
    // script.
    return "window.__kestrelHost && window.__kestrelHost.deliver(text);";
}

// The parts of one text must arrive in order and must not mix with those of another, because the
// page gathers them in a single list. For example, '{"a":' with last false is only stored; '1}'
// with last true joins both and dispatches {a: 1}. The list is emptied before the parse, so a text
// that fails to parse leaves nothing behind for the next one.
std::string_view deliver_part_function_body() {
    return "window.__kestrelHost && window.__kestrelHost.deliverPart(text, last);";
}

// The position of a name becomes the index in its token, so names must be in the same order as the
// paths the host holds under this drop id. With id 7, the second name gets the token [7, 1]. The
// id becomes a JavaScript number, exact only up to 2^53.
std::string dragged_files_script(unsigned long long drop_id, const std::vector<std::string>& names) {
    // A Linux file name may hold any bytes except "/" and NUL. The replace handler turns invalid
    // UTF-8 into U+FFFD where dump would otherwise throw, and the ASCII-only output escapes
    // quotes, backslashes and other scripts, so a name stays inside its string literal. The
    // altered name is only for show: the token, not the name, leads back to the path.
    const std::string list = nlohmann::json(names).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return "window.__kestrelHost && window.__kestrelHost.draggedFiles(" + std::to_string(drop_id) + ", " + list + ");";
}

std::string drop_files_script(unsigned long long drop_id, const std::vector<std::string>& names) {
    const std::string list = nlohmann::json(names).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return "window.__kestrelHost && window.__kestrelHost.dropFiles(" + std::to_string(drop_id) + ", " + list + ");";
}

}  // namespace kestrel::bridge
