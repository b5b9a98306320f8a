// Stands in for the host's bridge: defined before the page's own scripts run, as the real one is.
// It records every posted message (cloned at once, as the real bridge serialises it) and lets a
// test answer through window.__host.reply.
(() => {
  const listeners = new Set();
  const posted = [];
  const clone = message => JSON.parse(JSON.stringify(message));
  window.__errors = [];
  window.addEventListener("error", event => window.__errors.push(String(event.message)));
  window.__host = {
    posted,
    failPost: "",
    reply(value) {
      for (const listener of listeners) listener({ data: value });
    },
  };
  const post = (message, files) => {
    if (window.__host.failPost) throw new Error(window.__host.failPost);
    posted.push({ message: clone(message), files });
  };
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(message) {
      post(message, null);
    },
    postMessageWithAdditionalObjects(message, objects) {
      post(message, Array.from(objects, file => file.name));
    },
    addEventListener(type, listener) {
      if (type === "message") listeners.add(listener);
    },
    removeEventListener(type, listener) {
      listeners.delete(listener);
    },
  };
})();
