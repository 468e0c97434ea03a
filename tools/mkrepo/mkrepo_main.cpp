// skarpel_mkrepo: builds an update repository from a description file.
//
//   skarpel_mkrepo [--key=RELEASE.pem] [--second-key=SECOND.pem] DESCRIPTION OUTPUT_DIR
//
// The description format is documented in mkrepo.h (and in the README, "Running your own update
// server"). Exit status 0 on success, 1 when the repository could not be built, 2 for a bad
// command line.
#include "mkrepo.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: skarpel_mkrepo [--key=RELEASE.pem] [--second-key=SECOND.pem] DESCRIPTION OUTPUT_DIR\n"
    "  --key=PEM         private key that signs program files (key id 'P')\n"
    "  --second-key=PEM  private key for files marked key=second (key id 'D')\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "skarpel_mkrepo: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    MkrepoKeys keys;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg.starts_with("--key=")) {
            keys.release_key_pem = arg.substr(6);
        } else if (arg.starts_with("--second-key=")) {
            keys.second_key_pem = arg.substr(13);
        } else if (arg.starts_with("--")) {
            return usage_error("unknown option " + std::string(arg));
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2) return usage_error("expected a description file and an output folder");
    std::string error;
    try {
        if (!MkrepoBuild(positional[0], positional[1], keys, &error)) {
            std::fprintf(stderr, "skarpel_mkrepo: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skarpel_mkrepo: %s\n", e.what());
        return 1;
    }
    return 0;
}
