// Build tool: packs PNG images into one icon file (icon directory plus the PNGs as they are),
// the form the page's icon link carries.
//   kestrel-ico-pack OUT.ico IN1.png IN2.png ...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG numbers are big-endian: 00 00 01 00 gives 256. Going through uint8_t keeps a byte of 0x80 or
// more from being sign-extended. The caller must have checked that at + 3 is inside bytes.
std::uint32_t read_be32(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// The icon directory is little-endian: 256 goes out as 00 01.
void put_le16(std::string& out, unsigned value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void put_le32(std::string& out, std::uint32_t value) {
    put_le16(out, value & 0xFFFF);
    put_le16(out, value >> 16);
}

}  // namespace

// Exits with 2 for missing arguments and 1 for a bad image or a failed write. All images are
// checked before any output is opened, so a bad one leaves an existing icon file untouched.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: kestrel-ico-pack OUT.ico IN.png...\n";
        return 2;
    }
    std::vector<std::string> images;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        // A file that cannot be opened gives an empty string, which the length test below turns
        // away. The 26 bytes it asks for reach the colour type at offset 25.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // IHDR must be the first chunk: signature, length, "IHDR", width, height, bit depth, colour type.
        if (bytes.size() < 26 || bytes.compare(0, 8, reinterpret_cast<const char*>(png_signature), 8) != 0 ||
            bytes.compare(12, 4, "IHDR") != 0) {
            std::cerr << "Error: " << argv[i] << " is not a PNG image\n";
            return 1;
        }
        std::uint32_t width = read_be32(bytes, 16), height = read_be32(bytes, 20);
        // A directory entry has one byte for each side, so 256, stored as 0, is the largest that
        // fits.
        if (width == 0 || width > 256 || height != width) {
            std::cerr << "Error: " << argv[i] << " is not a square image of at most 256 pixels\n";
            return 1;
        }
        if (bytes[24] != 8 || bytes[25] != 6) {
            std::cerr << "Error: " << argv[i] << " is not 32 bits per pixel (8-bit RGBA)\n";
            return 1;
        }
        images.push_back(std::move(bytes));
    }

    std::string out;
    put_le16(out, 0);  // reserved
    put_le16(out, 1);  // type: icon
    put_le16(out, unsigned(images.size()));
    // Image data follows the 6-byte header and one 16-byte entry per image, so with 15 images the
    // first starts at 246.
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (const auto& png : images) {
        std::uint32_t size = read_be32(png, 16);
        out.push_back(char(size == 256 ? 0 : size));  // 256 is written as 0
        out.push_back(char(size == 256 ? 0 : size));
        out.push_back(0);   // no palette
        out.push_back(0);   // reserved
        put_le16(out, 1);   // colour planes
        put_le16(out, 32);  // bits per pixel
        put_le32(out, std::uint32_t(png.size()));
        put_le32(out, offset);
        offset += std::uint32_t(png.size());
    }
    // Must run in the same order as the loop above, or the offsets point at the wrong images.
    for (const auto& png : images) out += png;

    std::string temporary = std::string(argv[1]) + ".part";
    {
        // The inner block closes the stream before the rename.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out;
        if (!file.flush()) {
            std::cerr << "Error: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[1]) != 0) {
        std::cerr << "Error: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
