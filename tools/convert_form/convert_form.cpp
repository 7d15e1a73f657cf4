// Converts the text form of a form description into the binary form stream the programs link
// in. Malformed text, or a file that cannot be read or written, ends it with a message on
// standard error and status 1; the output is then left unwritten.
//   convert_form <text description> <binary stream>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "FormParser.h"
#include "FormWriter.h"

namespace {

std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot be opened");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad())
        throw std::runtime_error("cannot be read");
    return text;
}

void WriteFile(const char* path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::remove(path);
        throw std::runtime_error("cannot be written");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: convert_form <text description> <binary stream>\n");
        return 2;
    }
    const char* path = argv[1];
    try {
        const std::string stream = WriteFormStream(ParseFormText(ReadFile(path)));
        path = argv[2];
        WriteFile(path, stream);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "convert_form: %s: %s\n", path, error.what());
        return 1;
    }
    return 0;
}
