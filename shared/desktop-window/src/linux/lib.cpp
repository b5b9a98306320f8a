#include "desktop-window/lib.h"

namespace kestrel {

struct DesktopWindow::State {};

DesktopWindow::DesktopWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
DesktopWindow::DesktopWindow(DesktopWindow&&) noexcept = default;
DesktopWindow& DesktopWindow::operator=(DesktopWindow&&) noexcept = default;
DesktopWindow::~DesktopWindow() = default;

Result<DesktopWindow> DesktopWindow::create(const WindowConfig&, std::string_view) {
    return Error{"the desktop window is not built yet"};
}
Status DesktopWindow::post_json(std::string_view) { return Error{"the window has been released"}; }
WindowHandle DesktopWindow::main_window() const { return {}; }
Waker DesktopWindow::waker() const { return [] {}; }
Status DesktopWindow::run(const FrameEventHandler&) { return {}; }

}  // namespace kestrel
