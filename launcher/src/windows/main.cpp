// Kestrel_Label_Gen.exe: unpacks the application it carries into a fresh runtime folder, runs it
// with the launcher's own arguments and ends with its exit code. A GUI program: no console window
// opens, and its only user interface is the failure message box.

#include <windows.h>

#include <string>
#include <vector>

#include "close_request.h"
#include "command_line.h"
#include "launch.h"
#include "report.h"
#include "run_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace kestrel::launcher;
    const std::vector<std::wstring> arguments = arguments_of(::GetCommandLineW());
    CloseRelay relay;
    open_close_relay(relay);
    kestrel::Result<int> exit_code =
        launch(payload_table(), [&](const std::string& program) { return run_application(program, arguments, relay); });
    close_close_relay(relay);
    if (!exit_code) {
        show_failure(failure_message(exit_code.error()));
        return 1;
    }
    return exit_code.value();
}
