#pragma once
// The file the program was started with, handed to the page as a drop of one stand-in file once
// the page has loaded, as a file dragged onto it would be. The stand-in has no file behind it, so
// the page's post sends null in its place; the host, which holds the path, puts it back.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::open_drop {

// One additional object of a web message: the path of a file, or nothing for any other object
// (null included).
using MessageObject = std::optional<std::string>;

// The dropped paths of a message whose additional objects are objects (nothing: it came without
// any). The first message with additional objects after the stand-in's drop takes pending (the
// file's path, emptied here): as its one dropped path when its one object is not a file, which
// is how the stand-in arrives. Otherwise, and for every later message, the paths of the files
// among the objects, in their order; the page never names a path of its own.
std::optional<std::vector<std::string>> dropped_paths(const std::optional<std::vector<MessageObject>>& objects,
                                                      std::string& pending);

// The script that drops one stand-in file with this name on the page: dragenter, dragover and
// drop on its body, as a drag brings them, with the stand-in sent as null while they run.
std::string drop_script(std::string_view name);

// The last component of a Windows path (either slash), which the stand-in is named after.
std::string file_name(std::string_view path);

}  // namespace kestrel::open_drop
