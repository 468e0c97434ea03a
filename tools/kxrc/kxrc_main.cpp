// kxrc: compiles a message source into a message resource file.
//
//   kxrc <source.txt> <output.kxr>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "kxrc_source.h"
#include "kxrc_writer.h"

// Exits 2 on wrong usage and 1 when the source cannot be read, parsed or compiled or the output
// cannot be written; it exits 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kxrc <source.txt> <output.kxr>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kxrc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream source;
    // The whole file is read in binary, so CR LF line ends reach parse_source, which strips the CR
    // itself. Parse errors are prefixed with the source path.
    source << in.rdbuf();

    std::vector<kxrc::Message> messages;
    std::string error;
    if (!kxrc::parse_source(source.str(), &messages, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::string resource;
    if (!kxrc::build_resource(messages, &resource)) {
        std::fprintf(stderr, "kxrc: compression failed\n");
        return 1;
    }
    if (!kxrc::write_resource_file(argv[2], resource, &error)) {
        std::fprintf(stderr, "kxrc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
