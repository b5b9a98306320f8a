// Build-time tool: turns files into C++ byte arrays so the program carries them without
// reading anything at run time.
//   kestrel_embed_bytes OUT.cpp HEADER NAME=FILE...
// Each NAME becomes `const std::uint8_t NAME[]` and `const std::size_t NAME_size` in
// namespace kestrel::embedded, as declared by HEADER.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

bool read_file(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void write_array(std::ostringstream& out, const std::string& name,
                 const std::vector<unsigned char>& bytes) {
    static const char kHex[] = "0123456789abcdef";
    out << "extern const std::uint8_t " << name << "[];\n";
    out << "const std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 20 == 0) out << "\n";
        const unsigned char b = bytes[i];
        out << "0x" << kHex[b >> 4] << kHex[b & 15] << ',';
    }
    out << "\n};\n";
    out << "extern const std::size_t " << name << "_size;\n";
    out << "const std::size_t " << name << "_size = " << bytes.size() << ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT.cpp HEADER NAME=FILE...\n", argv[0]);
        return 2;
    }
    const std::string target = argv[1];

    std::ostringstream out;
    out << "// Generated at build time by kestrel_embed_bytes; do not edit.\n";
    out << "#include \"" << argv[2] << "\"\n\n";
    out << "namespace kestrel::embedded {\n\n";
    for (int i = 3; i < argc; ++i) {
        const std::string spec = argv[i];
        const std::size_t eq = spec.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "expected NAME=FILE, got %s\n", spec.c_str());
            return 2;
        }
        std::vector<unsigned char> bytes;
        const std::string path = spec.substr(eq + 1);
        if (!read_file(path, bytes) || bytes.empty()) {
            std::fprintf(stderr, "cannot read %s (or it is empty)\n", path.c_str());
            return 1;
        }
        write_array(out, spec.substr(0, eq), bytes);
    }
    out << "}  // namespace kestrel::embedded\n";

    const std::string partial = target + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        const std::string text = out.str();
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", partial.c_str());
            return 1;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(partial, target, renamed);
    if (renamed) {
        std::fprintf(stderr, "cannot rename %s: %s\n", partial.c_str(), renamed.message().c_str());
        return 1;
    }
    return 0;
}
