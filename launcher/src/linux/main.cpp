// Kestrel_Label_Gen: unpacks the application it carries into a fresh runtime folder, runs it with
// the launcher's own arguments and ends with its exit code.

#include <span>

#include "launch.h"
#include "report.h"
#include "run_app.h"

int main(int argc, char** argv) {
    using namespace kestrel::launcher;
    const BlockedSignals blocked = block_stop_signals();
    const std::span<char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
    kestrel::Result<int> exit_code = launch(
        payload_table(), [&](const std::string& program) { return run_application(program, arguments, blocked); });
    // Until here an interrupt could have left unpacked files behind; now there are none.
    unblock_stop_signals(blocked);
    if (!exit_code) {
        show_failure(failure_message(exit_code.error()));
        return 1;
    }
    return exit_code.value();
}
