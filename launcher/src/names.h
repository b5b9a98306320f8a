#pragma once
// Fixed names of the launcher.

#include <string_view>

namespace kestrel::launcher {

// First part of the runtime folder's name, the application's name in the error message and the
// caption of the error dialog.
inline constexpr std::string_view kAppId = "Kestrel_Label_Gen";
// The one subfolder of the runtime folder; the licence texts go there.
inline constexpr std::string_view kLicensesDir = "licenses";

}  // namespace kestrel::launcher
