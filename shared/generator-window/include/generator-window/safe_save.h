#pragma once
// Writes a result through a temporary file in the target's folder and moves it over the target
// only once it is complete and flushed, so a failed save never leaves a half-written target.

#include <functional>
#include <string>

#include "base/out_file.h"
#include "base/result.h"

namespace kestrel {

Status safe_save(const std::string& target, const std::function<Status(OutFile&)>& write);

}  // namespace kestrel
