#pragma once
// The application's start-up and shutdown, from the stored language to the exit code.

#include <string>
#include <vector>

namespace kestrel::app {

inline constexpr const char* kApplicationId = "Kestrel_Label_Gen";
inline constexpr const char* kWindowTitle = "Kestrel Label Generator V2.0 | Quorren";

// Runs the application until its window closes: 0 then, 1 when start-up or the loop fails
// (after one "Error: " line on standard error), 2 for more than one argument (before any window).
// One argument is a file that the page opens as if it had been dropped on it.
int run_application(const std::vector<std::string>& arguments = {});

}  // namespace kestrel::app
