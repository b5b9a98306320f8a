// Kestrel Label Generator: the desktop application. Command-line arguments are ignored.
#include "startup.h"

int main() { return kestrel::app::run_application(); }
