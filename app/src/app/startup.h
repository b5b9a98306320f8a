#pragma once
// The application's start-up and shutdown, from the stored language to the exit code.

namespace kestrel::app {

inline constexpr const char* kApplicationId = "Kestrel_Label_Gen";
inline constexpr const char* kWindowTitle = "Kestrel Label Generator V2.0 | Quorren";

// Runs the application until its window closes: 0 then, 1 when start-up or the loop fails
// (after one "Error: " line on standard error).
int run_application();

}  // namespace kestrel::app
