// Kestrel Label Generator: the desktop application. One optional argument: a file to open.
#include <string>
#include <vector>

#include "startup.h"

int main(int argc, char** argv) {
    return kestrel::app::run_application(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
