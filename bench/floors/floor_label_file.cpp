// The floor of opening a label file: the file read whole and one memchr pass over it (its '{').
//   kestrel_floor_label_file PATH     prints the number of '{' found
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) return 1;
    std::fseek(in, 0, SEEK_END);
    std::string text(static_cast<std::size_t>(std::ftell(in)), '\0');
    std::fseek(in, 0, SEEK_SET);
    if (std::fread(text.data(), 1, text.size(), in) != text.size()) return 1;
    std::fclose(in);
    std::size_t objects = 0;
    for (const char *at = text.data(), *end = at + text.size();
         (at = static_cast<const char*>(std::memchr(at, '{', static_cast<std::size_t>(end - at)))); ++at)
        ++objects;
    std::printf("%zu\n", objects);
    return 0;
}
