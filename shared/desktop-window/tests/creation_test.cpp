// Creation failures that need no display server to be seen.

#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop-window/lib.h"

namespace kestrel {
namespace {

// Clearing WAYLAND_DISPLAY alone would not do, since Wayland clients then try the default socket;
// forcing x11 rules that out. The environment stays changed for the rest of the process.
TEST(DesktopWindowCreation, WithoutADisplayFailsWithATextInsteadOfAWindow) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    WindowConfig config;
    config.application_id = "Kestrel_Label_Gen_Test";
    config.title = "no display";
    config.client_width = 970;
    config.client_height = 650;
    Result<DesktopWindow> created = DesktopWindow::create(config, "<p>never shown</p>");
    // Ends the test if a window was created, before the next line reads an error.
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().text, "cannot open display");
}

}  // namespace
}  // namespace kestrel
