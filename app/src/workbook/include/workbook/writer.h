#pragma once
// Labels into an I/O mapping workbook: a fresh copy of the template that the label format picks,
// filled with the rows of a save request and written as a whole package into the open file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/out_file.h"
#include "base/result.h"
#include "labels/label_model.h"

namespace kestrel::workbook {

// Why a label of the request has no label cell of its own in the written workbook.
enum class NotHeldReason {
    NoRow,  // the template has no row (or no place at all) for its kind and address
    // Its rows lie inside the merged block of another label, which hides it: a double word's
    // block holds the next word, and any word's block the bytes at its addresses.
    CoveredByDoubleWord,
    // Its rows hold bit labels: it became a line of the description of the bit row at its
    // address, even where that line was dropped as empty or as a repeat of a line there.
    FoldedIntoBitRow,
    UnknownKind,  // its kind is none of the eleven identifiers
};

struct NotHeldLabel {
    std::string kind;  // the kind identifier as the request gave it
    std::uint32_t index = 0;
    NotHeldReason reason = NotHeldReason::NoRow;
    // CoveredByDoubleWord: the covering word. FoldedIntoBitRow: the bit row whose description
    // holds its line (kind InputBit or OutputBit, index its bit address). Otherwise empty and 0.
    std::string by_kind;
    std::uint32_t by_index = 0;
};

// What a save did not keep as labels of their own, made while the workbook is written: the
// known kinds in kind order, then other identifiers in byte order, each by index. A label with a
// label cell of its own on any sheet is held; of the others, one folded on some sheet is listed as
// folded, else one covered as covered, else as having no row (or an unknown kind).
struct SaveAccount {
    std::vector<NotHeldLabel> not_held;
};

// `rows` is the request's rows array in request order; `format` picks the byte-numbered template
// when it ends with "_Byte", the word-numbered one otherwise. Every row is checked before
// anything is written; on any failure the file stays as it was given (empty). The file is
// neither flushed nor closed. A text longer than a cell holds fails, naming its row, and so does
// a workbook too large for the reader to read back. When `account` is given, it receives what
// the workbook does not hold as labels of their own.
Status write_workbook(OutFile& file, const Json& rows, std::string_view format, SaveAccount* account = nullptr);
// The package that write_workbook writes, as bytes, with the same failures.
Result<std::string> workbook_bytes(const Json& rows, std::string_view format, SaveAccount* account = nullptr);

}  // namespace kestrel::workbook
