// RapidJSON's DOM parse of a label file and its compact dump to standard output.
//   kestrel_peer_rapidjson PATH
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>

// Holds the file's whole text, its parsed tree and the finished output in memory together, and
// prints only once the tree is fully serialised.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) return 1;
    std::fseek(in, 0, SEEK_END);
    std::string text(static_cast<std::size_t>(std::ftell(in)), '\0');
    std::fseek(in, 0, SEEK_SET);
    if (std::fread(text.data(), 1, text.size(), in) != text.size()) return 1;
    std::fclose(in);
    rapidjson::Document document;
    if (document.Parse(text.data(), text.size()).HasParseError()) return 1;
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    document.Accept(writer);
    // fwrite may only fill stdout's buffer, so the flush is checked too: a write that fails there
    // gives exit status 1, not 0.
    return std::fwrite(out.GetString(), 1, out.GetSize(), stdout) == out.GetSize() && std::fflush(stdout) == 0 ? 0 : 1;
}
