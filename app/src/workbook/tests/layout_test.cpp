// Which sheets hold labels.

#include <gtest/gtest.h>

#include "workbook/layout.h"

namespace kestrel::workbook::testing {
namespace {

// Matching has to ignore case and accept the sheet name inside a longer one. The last input lacks
// just the final letter, so a near match must not count.
TEST(Layout, ClassesAndMemorySheets) {
    EXPECT_EQ(classify_sheet("IO_Standard"), SheetClass::Io);
    EXPECT_EQ(classify_sheet("io_memory brd"), SheetClass::Io);
    EXPECT_EQ(classify_sheet("B,R,D 변수"), SheetClass::Variable);
    EXPECT_EQ(classify_sheet("Sheet1"), SheetClass::Ignored);
    EXPECT_TRUE(is_memory_sheet("Copy of IO_MEMORY"));
    EXPECT_FALSE(is_memory_sheet("IO_Standard"));
    EXPECT_FALSE(is_memory_sheet("brd io_memor"));
}

}  // namespace
}  // namespace kestrel::workbook::testing
