/*
 * Joins kAppId and an error's text into the message for show_failure().
 */
#include "report.h"

#include "names.h"

namespace kestrel::launcher {

std::string failure_message(const Error& error) {
    return "Could not start " + std::string(kAppId) + ".\n\n" + error.text;
}

}  // namespace kestrel::launcher
