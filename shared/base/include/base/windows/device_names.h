#pragma once
// The names Windows gives to devices in every folder ("NUL", "C:\out\con.xlsx") and the paths of
// its device namespace ("\\.\COM1", "\\.\pipe\x"). Opening one only to look at it could already
// wait for a keyboard, talk to a port or take a pipe's connection, so the name alone decides.

#include <string_view>

namespace kestrel::windows {

bool names_a_device(std::wstring_view path);

}  // namespace kestrel::windows
