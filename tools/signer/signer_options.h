// Command line of the signer tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SignerEntryOption {
    char key_id = 'P';
    std::string key_path;  // private key PEM
};

struct SignerOptions {
    enum class Mode { frame, trailer } mode = Mode::frame;
    char form = 'B';
    uint32_t leading_padding = 0;
    std::optional<uint32_t> trailing_padding;
    std::vector<SignerEntryOption> entries;  // frame mode
    std::string key_path;                    // trailer mode
    std::string file;
};

// Parses argv; false with a message when the command line is not usable.
bool ParseSignerOptions(int argc, char** argv, SignerOptions* options, std::string* error);

// The usage text.
const char* SignerUsage();
