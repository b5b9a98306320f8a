// The page and the icon exactly as the application embeds them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app_page.h"
#include "generator-window/page_pieces.h"
#include "icon_images.h"

namespace kestrel::app {
namespace {

// Steps on by one character, so overlapping matches count too: "aa" is found twice in "aaa". An
// empty piece would match at every position, so callers leave those out.
std::size_t occurrences(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

std::uint32_t be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

TEST(IconFile, HoldsFifteenSquareRgbaPngsFromLargestToSmallest) {
    const std::uint32_t sizes[] = {256, 128, 96, 80, 72, 64, 56, 48, 40, 36, 32, 28, 24, 20, 16};
    std::string_view file = icon_file();
    // The header and 15 entries take 246 bytes, which keeps the directory reads below inside the
    // file.
    ASSERT_GE(file.size(), 6u + 15 * 16);
    // The length is given because the literal holds zero bytes. The last two bytes are the image
    // count, 15 in little-endian order.
    EXPECT_EQ(file.substr(0, 6), std::string_view("\x00\x00\x01\x00\x0F\x00", 6));
    auto images = icon_images(file);
    // Stops the test here on a wrong count, since the loop indexes images up to 14.
    ASSERT_EQ(images.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        const auto& png = images[i];
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(png.data()), 8), "\x89PNG\r\n\x1A\n");
        // In a PNG whose first chunk is IHDR, the width is at offset 16 and the height at 20.
        EXPECT_EQ(be32(png, 16), sizes[i]);
        EXPECT_EQ(be32(png, 20), sizes[i]);
        EXPECT_EQ(png[24], 8) << "bit depth";
        EXPECT_EQ(png[25], 6) << "RGBA";
        // The directory entry agrees with the image (256 is written as 0).
        auto entry = file.substr(6 + 16 * i, 16);
        EXPECT_EQ(std::uint8_t(entry[0]), sizes[i] == 256 ? 0 : sizes[i]);
        EXPECT_EQ(std::uint8_t(entry[6]), 32) << "bits per pixel";
    }
}

TEST(IconImages, SkipsEntriesOutsideTheFile) {
    // Keeps 256 bytes: the whole directory but only ten bytes of image data, so every entry is
    // read and then skipped for running past the end.
    std::string truncated(icon_file().substr(0, 6 + 16 * 15 + 10));
    EXPECT_TRUE(icon_images(truncated).empty());
    EXPECT_TRUE(icon_images("").empty());
    // The type field is 2 here, so the header check refuses the file before any entry is read.
    EXPECT_TRUE(icon_images(std::string_view("\x00\x00\x02\x00\x01\x00", 6)).empty()) << "a cursor file";
}

TEST(AssembledPage, HoldsEveryPieceExactlyOnceInTemplateOrder) {
    for (const char* code : {"ko", "en", "zh", "vi"}) {
        std::string page = build_page(code);
        std::string line = std::string("const initialLanguage=\"") + code + "\";";
        std::string icon = icon_address(icon_file());
        // Listed in the order the template is expected to hold them, which the loop below relies
        // on.
        const std::string_view pieces[] = {icon, page::theme(),         controls_markup(),
                                           line, page::common_script(), program_script()};
        // Where the piece before began; each piece must be found no earlier than that.
        std::size_t previous = 0;
        for (std::string_view piece : pieces) {
            if (piece.empty()) continue;  // a piece not written yet
            EXPECT_EQ(occurrences(page, piece), 1u) << code << ": " << piece.substr(0, 40);
            std::size_t at = page.find(piece);
            EXPECT_GE(at, previous) << code << ": pieces out of order";
            previous = at;
        }
        // Searching without the code also catches a second declaration for another language.
        EXPECT_EQ(occurrences(page, "const initialLanguage="), 1u);
        for (std::string_view placeholder :
             {"{{icon}}", "/* theme */", "<!-- controls -->", "/* language */", "/* common */", "/* program */"}) {
            EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
        }
        // Accounts for every byte: the six placeholders take 75 bytes, so the page should be the
        // template less 75 plus the lengths of the pieces. Stray or lost text shows up as a
        // difference even when each piece is in place.
        std::size_t template_rest = page::page_template().size();
        for (std::string_view placeholder :
             {"{{icon}}", "/* theme */", "<!-- controls -->", "/* language */", "/* common */", "/* program */"}) {
            template_rest -= placeholder.size();
        }
        std::size_t expected = template_rest;
        for (std::string_view piece : pieces) expected += piece.size();
        EXPECT_EQ(page.size(), expected) << "nothing but the six replacements";
    }
}

TEST(AssembledPage, IconLinkIsTheFullyEscapedDataAddress) {
    std::string page = build_page("ko");
    std::size_t at = page.find("href=\"data:image/x-icon,");
    ASSERT_NE(at, std::string::npos);
    // Skips the six characters of href=" so that the view starts at the address itself. It points
    // into page, which must stay alive and unchanged.
    std::string_view address = std::string_view(page).substr(at + 6);
    address = address.substr(0, address.find('"'));
    EXPECT_TRUE(address.starts_with("data:image/x-icon,%00%00%01%00"));
    // The prefix "data:image/x-icon," is 18 characters, and each icon byte becomes three, such as
    // %00.
    EXPECT_EQ(address.size(), 18 + 3 * icon_file().size());
    // Each step covers one escaped byte: a percent sign and two digits, with letters in upper case
    // only.
    for (std::size_t i = 18; i < address.size(); i += 3) {
        ASSERT_EQ(address[i], '%') << i;
        for (char digit : address.substr(i + 1, 2)) EXPECT_TRUE(std::isdigit(digit) || (digit >= 'A' && digit <= 'F'));
    }
}

}  // namespace
}  // namespace kestrel::app
