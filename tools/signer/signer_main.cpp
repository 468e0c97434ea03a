// skarpel_signer: appends a signature frame or an older trailer to a file with private keys
// given as PEM files. Exit status 0 on success, 1 when signing failed, 2 for a bad command line.
#include "signer_options.h"

#include "signature/signature_writer.h"
#include "signature/signing_key.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "skarpel_signer: %s\n", message.c_str());
    return 1;
}

int sign_frame(const SignerOptions& options) {
    // Each key file is read once, however many entries use it.
    std::map<std::string, std::unique_ptr<SigningKey>> keys;
    FrameRequest request;
    request.form = options.form;
    request.leading_padding = options.leading_padding;
    request.trailing_padding = options.trailing_padding;
    for (const SignerEntryOption& entry : options.entries) {
        auto& key = keys[entry.key_path];
        if (!key) {
            key = std::make_unique<SigningKey>();
            std::string error;
            if (!LoadSigningKeyPem(entry.key_path.c_str(), key.get(), &error)) {
                return fail(entry.key_path + ": " + error);
            }
        }
        request.entries.push_back({entry.key_id, key.get()});
    }
    std::string error;
    if (!AppendSignatureFrame(options.file.c_str(), request, &error)) {
        return fail(options.file + ": " + error);
    }
    return 0;
}

int sign_trailer(const SignerOptions& options) {
    SigningKey key;
    std::string error;
    if (!LoadSigningKeyPem(options.key_path.c_str(), &key, &error)) {
        return fail(options.key_path + ": " + error);
    }
    if (!AppendOlderTrailer(options.file.c_str(), options.form, key, &error)) {
        return fail(options.file + ": " + error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    SignerOptions options;
    std::string error;
    if (!ParseSignerOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "skarpel_signer: %s\n%s", error.c_str(), SignerUsage());
        return 2;
    }
    try {
        return options.mode == SignerOptions::Mode::frame ? sign_frame(options)
                                                          : sign_trailer(options);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
