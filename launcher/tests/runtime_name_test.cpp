// The runtime folder's name, on every system.
#include <string>

#include <gtest/gtest.h>

#include "runtime_name.h"

namespace kestrel::launcher {
namespace {

// Byte 0 is the least significant, so it becomes the last two digits and byte 15 the first two. In
// `{1}` the language sets the other fifteen bytes to zero, so the name ends in 01, while 0xa0 at
// index 15 comes out in front.
TEST(RuntimeFolderName, ReadsTheBytesAsALittleEndianNumber) {
    struct Case {
        RandomBytes bytes;
        const char* digits;
    };
    const Case cases[] = {
        {{}, "00000000000000000000000000000000"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, "0f0e0d0c0b0a09080706050403020100"},
        {{1}, "00000000000000000000000000000001"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xa0}, "a0000000000000000000000000000000"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         "ffffffffffffffffffffffffffffffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime_folder_name(c.bytes), std::string("Kestrel_Label_Gen-") + c.digits);
    }
}

TEST(RuntimeFolderName, DrawsAFreshNameEachTime) {
    Result<RandomBytes> first = draw_random_bytes();
    Result<RandomBytes> second = draw_random_bytes();
    // The two draws must have succeeded before `value()` is called on them below.
    ASSERT_TRUE(first && second);
    const std::string name = runtime_folder_name(first.value());
    // 18 is the length of "Kestrel_Label_Gen-", and 32 is two digits for each of 16 bytes.
    EXPECT_EQ(name.size(), 18u + 32u) << name;
    EXPECT_EQ(name.rfind("Kestrel_Label_Gen-", 0), 0u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 18), std::string::npos) << name;
    EXPECT_NE(runtime_folder_name(first.value()), runtime_folder_name(second.value()));
}

// The status is written in lower case without leading zeros, so 0 gives 0x0 and 0xC000000D gives
// 0xc000000d.
TEST(RuntimeFolderName, ARandomGeneratorFailureGivesItsStatusInHexadecimal) {
    EXPECT_EQ(random_failure(0x26).text, "Could not create a runtime directory name (0x26).");
    EXPECT_EQ(random_failure(0).text, "Could not create a runtime directory name (0x0).");
    EXPECT_EQ(random_failure(0xC000000Du).text, "Could not create a runtime directory name (0xc000000d).");
}

}  // namespace
}  // namespace kestrel::launcher
