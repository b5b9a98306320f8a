// The floor of reading a workbook: the archive opened with libzip, the worksheets and the shared
// strings inflated with libdeflate on one thread, and one pass over each for its '<' bytes.
//   kestrel_floor_read PATH     prints the number of '<' found
#include <libdeflate.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int error = 0;
    zip_t* archive = zip_open(argv[1], ZIP_RDONLY, &error);
    if (!archive) return 1;
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    std::vector<unsigned char> packed, text;
    std::size_t tags = 0;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) return 1;
        const std::string_view name(stat.name);
        if (!(name.starts_with("xl/worksheets/sheet") || name == "xl/sharedStrings.xml")) continue;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
        if (!file) return 1;
        packed.resize(stat.comp_size);
        if (zip_fread(file, packed.data(), stat.comp_size) != static_cast<zip_int64_t>(stat.comp_size)) return 1;
        zip_fclose(file);
        text.resize(stat.size);
        if (stat.comp_method == ZIP_CM_DEFLATE) {
            if (libdeflate_deflate_decompress(inflater, packed.data(), packed.size(), text.data(), text.size(),
                                              nullptr) != LIBDEFLATE_SUCCESS)
                return 1;
        } else {
            text = packed;
        }
        const unsigned char* at = text.data();
        const unsigned char* end = at + text.size();
        while ((at = static_cast<const unsigned char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at))))) {
            ++tags;
            ++at;
        }
    }
    libdeflate_free_decompressor(inflater);
    zip_discard(archive);
    std::printf("%zu\n", tags);
    return 0;
}
