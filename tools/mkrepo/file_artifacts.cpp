/*
 * Builds every byte mkrepo writes for one file. Make gets the installed form through content: it
 * is read from the description's folder or generated, then signed when asked. Make then digests
 * it, compresses it both ways and makes a zstd delta from each older version. Signing goes through
 * one scratch file because AppendSignatureFrame works on a path. Its keys are loaded on first use
 * and kept in loaded_keys_ for later calls.
 */
#include "file_artifacts.h"

#include "compression.h"
#include "digest_text.h"
#include "file_content.h"

#include "common/digest_manager.h"
#include "signature/signature_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
}

// Only the flush result is checked; it also reflects a failed open or write.
bool write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// An empty file gives empty bytes; only a hard read error counts as failure.
bool read_bytes(const fs::path& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

Digests DigestsOf(const std::string& bytes) {
    return {DigestHex(bytes, UPDCOM_DIGEST_MD5), DigestHex(bytes, UPDCOM_DIGEST_SHA256)};
}

ArtifactMaker::ArtifactMaker(fs::path base_dir, fs::path scratch_dir, MkrepoKeys keys)
    : base_dir_(std::move(base_dir)), scratch_dir_(std::move(scratch_dir)), keys_(std::move(keys)) {}

ArtifactMaker::~ArtifactMaker() = default;

// On failure artifact keeps whatever was filled in before the failing step.
bool ArtifactMaker::Make(const FileSpec& file, FileArtifact* artifact, std::string* error) {
    std::string why;
    if (!content(file.content, &artifact->plain, &why)) return fail(error, file.name + ": " + why);
    artifact->plain_digests = DigestsOf(artifact->plain);
    if (!GzipCompress(artifact->plain, &artifact->gz, &why) ||
        !LzCompress(artifact->plain, &artifact->lz, &why)) {
        return fail(error, file.name + ": " + why);
    }
    artifact->gz_digests = DigestsOf(artifact->gz);
    artifact->lz_digests = DigestsOf(artifact->lz);
    for (const DeltaSpec& delta : file.deltas) {
        DeltaArtifact made;
        made.name = delta.name;
        std::string old_bytes;
        if (!content(delta.old_content, &old_bytes, &why)) {
            return fail(error, delta.name + ": older version: " + why);
        }
        // A delta from bytes identical to the file is refused outright.
        if (old_bytes == artifact->plain) {
            return fail(error, delta.name + ": the older version equals the file");
        }
        if (!DeltaCompress(old_bytes, artifact->plain, &made.patch, &why)) {
            return fail(error, delta.name + ": " + why);
        }
        made.patch_digests = DigestsOf(made.patch);
        // old_bytes went through content as well, so when the older spec asks for signing these
        // digests cover the signed bytes.
        made.old_digests = DigestsOf(old_bytes);
        artifact->deltas.push_back(std::move(made));
    }
    return true;
}

bool ArtifactMaker::content(const ContentSpec& spec, std::string* bytes, std::string* error) {
    if (!spec.from.empty()) {
        if (!read_from(spec.from, bytes, error)) return false;
    } else {
        *bytes = GenerateContent(spec);
    }
    // Signing applies after either source, to read and generated bytes alike.
    return !spec.sign || sign(spec, bytes, error);
}

bool ArtifactMaker::read_from(const std::string& relative, std::string* bytes, std::string* error) {
    // The parser refused "..": what is left to check is a symbolic link that leads elsewhere.
    std::error_code ec;
    // weakly_canonical resolves symbolic links in the parts that exist, so the comparison below
    // sees real locations. If the base fails, the second call is skipped and the error is
    // reported.
    const fs::path base = fs::weakly_canonical(base_dir_, ec);
    const fs::path path = ec ? fs::path() : fs::weakly_canonical(base_dir_ / relative, ec);
    if (ec) return fail(error, "cannot resolve from=" + relative + ": " + ec.message());
    // Compares path components: base /a/b and path /a/b/c/f match in full, while /a/bx or /a/x
    // stop early and are refused.
    const auto [base_end, path_it] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
    if (base_end != base.end()) return fail(error, "from=" + relative + " leads out of the description's folder");
    // The base folder itself also stops here, as it is not a regular file.
    if (!fs::is_regular_file(path, ec)) return fail(error, "from=" + relative + " is not a regular file");
    if (!read_bytes(path, bytes)) return fail(error, "cannot read from=" + relative);
    return true;
}

bool ArtifactMaker::sign(const ContentSpec& spec, std::string* bytes, std::string* error) {
    const SigningKey* signing_key = key(spec.key, error);
    if (signing_key == nullptr) return false;
    FrameRequest request;
    // Any choice other than release maps to the second key.
    request.entries.push_back(
        {spec.key == SigningKeyChoice::release ? KXSIGN_KEY_RELEASE : KXSIGN_KEY_SECOND, signing_key});
    return append_frame(request, bytes, error);
}

bool ArtifactMaker::SignatureComment(const std::string& text, std::string* comment, std::string* error) {
    static constexpr std::string_view kOpen = "<!--";
    static constexpr std::string_view kClose = "-->";
    const SigningKey* signing_key = key(SigningKeyChoice::release, error);
    if (signing_key == nullptr) return false;
    FrameRequest request;
    request.form = KXSIGN_FORM_TEXT;
    // Padding of 4 and 3 bytes reserves room for "<!--" and "-->" around the frame.
    request.leading_padding = static_cast<uint32_t>(kOpen.size());
    request.trailing_padding = static_cast<uint32_t>(kClose.size());
    request.entries.push_back({KXSIGN_KEY_RELEASE, signing_key});
    std::string bytes = text;
    if (!append_frame(request, &bytes, error)) return false;
    // The padding lies outside the signed content, so its bytes may be the comment's delimiters.
    *comment = bytes.substr(text.size());
    comment->replace(0, kOpen.size(), kOpen);
    comment->replace(comment->size() - kClose.size(), kClose.size(), kClose);
    return true;
}

bool ArtifactMaker::append_frame(const FrameRequest& request, std::string* bytes, std::string* error) {
    // The bytes are written to a fixed scratch file, signed there in place and read back.
    const fs::path scratch = scratch_dir_ / "signing";
    if (!write_bytes(scratch, *bytes)) return fail(error, "cannot write " + scratch.string());
    std::string why;
    const bool signed_ok = AppendSignatureFrame(scratch.c_str(), request, &why) && read_bytes(scratch, bytes);
    std::error_code ignored;
    // The scratch file is removed whether signing worked or not.
    fs::remove(scratch, ignored);
    // An empty reason means the frame was appended but reading the result back failed.
    if (!signed_ok) return fail(error, "cannot sign: " + (why.empty() ? "read failed" : why));
    return true;
}

const SigningKey* ArtifactMaker::key(SigningKeyChoice choice, std::string* error) {
    // operator[] makes an empty entry on first use. The entry is filled only when loading works,
    // so a failed load is tried again on the next call.
    auto& loaded = loaded_keys_[choice];
    if (loaded) return loaded.get();
    const bool release = choice == SigningKeyChoice::release;
    const std::string& pem = release ? keys_.release_key_pem : keys_.second_key_pem;
    if (pem.empty()) {
        fail(error, std::string("signing needs the ") + (release ? "release key (--key)" : "second key (--second-key)"));
        return nullptr;
    }
    auto made = std::make_unique<SigningKey>();
    std::string why;
    if (!LoadSigningKeyPem(pem.c_str(), made.get(), &why)) {
        fail(error, pem + ": " + why);
        return nullptr;
    }
    loaded = std::move(made);
    return loaded.get();
}
