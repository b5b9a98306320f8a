#pragma once
// The word-numbered template with every label and description cell filled: the largest workbook
// a user can make from it.

#include <string>

#include "base/result.h"

namespace kestrel::bench {

// A package whose every I/O label and description cell (F, G, M, N from row 3) and every
// variable name and remark beside a number holds its own shared text.
kestrel::Result<std::string> filled_word_workbook();

}  // namespace kestrel::bench
