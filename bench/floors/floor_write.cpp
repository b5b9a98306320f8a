// The floor of writing a workbook: the sheet XML that a save writes, each part deflated with
// libdeflate at the writer's level (2) into one output file.
//   kestrel_floor_write OUT PART...
#include <libdeflate.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    libdeflate_compressor* deflater = libdeflate_alloc_compressor(2);
    std::vector<unsigned char> packed;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        packed.resize(libdeflate_deflate_compress_bound(deflater, text.size()));
        const std::size_t size =
            libdeflate_deflate_compress(deflater, text.data(), text.size(), packed.data(), packed.size());
        if (size == 0 || std::fwrite(packed.data(), 1, size, out) != size) return 1;
    }
    libdeflate_free_compressor(deflater);
    return std::fclose(out) == 0 ? 0 : 1;
}
