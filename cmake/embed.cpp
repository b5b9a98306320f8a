// Build tool: turns one file into a C++ source that returns its bytes as a string_view, so the
// page pieces and the icon live inside the executable and nothing is read at run time. Several
// files are joined one after the other, byte for byte, into one text (a page script kept in
// files by concern).
//   kestrel-embed OUT.cpp FUNCTION IN...
// FUNCTION may be qualified (kestrel::page::theme); the namespaces are opened around it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split_qualified(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = name.find("::", start);
        parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: kestrel-embed OUT.cpp FUNCTION IN...\n";
        return 2;
    }
    std::string bytes;
    std::string sources;
    for (int at = 3; at < argc; ++at) {
        std::ifstream in(argv[at], std::ios::binary);
        if (!in) {
            std::cerr << "Error: cannot read " << argv[at] << "\n";
            return 1;
        }
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        sources += (at == 3 ? "" : ", ");
        sources += argv[at];
    }
    std::vector<std::string> parts = split_qualified(argv[2]);
    std::string function = parts.back();
    parts.pop_back();

    std::ostringstream out;
    out << "// Generated from " << sources << "; do not edit.\n"
        << "#include <string_view>\n\n";
    for (const auto& ns : parts) out << "namespace " << ns << " {\n";
    // One trailing zero keeps the array non-empty for an empty file; it is not part of the view.
    out << "namespace {\nconst unsigned char bytes_[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out << "\n";
        out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    }
    out << "0};\n}  // namespace\n\n"
        << "std::string_view " << function << "() {\n"
        << "    return {reinterpret_cast<const char*>(bytes_), " << bytes.size() << "};\n}\n";
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out << "}  // namespace " << *it << "\n";

    // Write through a temporary name so an interrupted build never leaves a truncated source.
    std::string target = argv[1];
    std::string temporary = target + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file.flush()) {
            std::cerr << "Error: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::cerr << "Error: cannot write " << target << "\n";
        return 1;
    }
    return 0;
}
