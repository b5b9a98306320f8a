#pragma once

#include <windows.h>

#include <span>

#include "base/result.h"

namespace kestrel::launcher {

using WriteFileFunction = BOOL(WINAPI*)(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                                        LPOVERLAPPED overlapped);

// Writes every byte straight from `bytes` with WriteFile: a short write continues with the rest,
// a write that stores nothing fails with "failed to write whole buffer", a failed one with the
// system's error.
Status write_whole(HANDLE file, std::span<const unsigned char> bytes, WriteFileFunction write_fn);
Status write_whole(HANDLE file, std::span<const unsigned char> bytes);

}  // namespace kestrel::launcher
