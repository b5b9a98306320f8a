#include "system_error.h"

#include <clocale>
#include <cstring>
#include <locale.h>
#include <string>

namespace kestrel::launcher {

Error system_error(int errnum) {
    // A locale object of its own rather than setlocale(): the process-wide locale stays "C", and
    // the environment's locale is only read on this (failure) path.
    locale_t messages = newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(0));
    if (messages == static_cast<locale_t>(0)) {
        messages = newlocale(LC_MESSAGES_MASK, "C", static_cast<locale_t>(0));
    }
    std::string text = messages != static_cast<locale_t>(0) ? strerror_l(errnum, messages) : std::strerror(errnum);
    if (messages != static_cast<locale_t>(0)) {
        freelocale(messages);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return Error{text + " (os error " + std::to_string(errnum) + ")"};
}

}  // namespace kestrel::launcher
