#include "windows/open_drop.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace kestrel::open_drop {

std::optional<std::vector<std::string>> dropped_paths(const std::optional<std::vector<MessageObject>>& objects,
                                                      std::string& pending) {
    if (!objects) return std::nullopt;
    const std::string held = std::exchange(pending, {});
    if (!held.empty() && objects->size() == 1 && !objects->front()) return std::vector<std::string>{held};
    std::vector<std::string> paths;
    for (const MessageObject& object : *objects) {
        if (object) paths.push_back(*object);
    }
    return paths;
}

std::string drop_script(std::string_view name) {
    // The name goes in as a JSON string, never as script of its own.
    const std::string quoted =
        nlohmann::json(std::string(name)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // The web view hands the page's posts only files it knows, so the stand-in goes as null while
    // the drop runs (the page posts its open request from its drop listener), and the page's own
    // post is back afterwards.
    return R"js((() => {
  'use strict';
  const webview = window.chrome && window.chrome.webview;
  const target = document.body || document.documentElement;
  if (!webview || !target) return;
  const standIn = new File([], )js" +
           quoted + R"js();
  const own = Object.prototype.hasOwnProperty.call(webview, 'postMessageWithAdditionalObjects');
  const post = webview.postMessageWithAdditionalObjects;
  webview.postMessageWithAdditionalObjects = (message, objects) =>
    post.call(webview, message, Array.from(objects, (object) => (object === standIn ? null : object)));
  try {
    const transfer = new DataTransfer();
    transfer.items.add(standIn);
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    }
  } finally {
    if (own) webview.postMessageWithAdditionalObjects = post;
    else delete webview.postMessageWithAdditionalObjects;
  }
})();
)js";
}

std::string file_name(std::string_view path) {
    const auto slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace kestrel::open_drop
