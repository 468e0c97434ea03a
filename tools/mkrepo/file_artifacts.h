// The bytes mkrepo writes for one FILE: the installed form (signed when asked), its two
// compressed forms and its delta patches, with sizes and digests for the info files.
#pragma once

#include "mkrepo.h"
#include "repo_description.h"
#include "signature/signature_writer.h"
#include "signature/signing_key.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Digests {
    std::string md5;
    std::string sha256;
};

struct DeltaArtifact {
    std::string name;       // server path below root/source
    std::string patch;
    Digests patch_digests;
    Digests old_digests;
};

struct FileArtifact {
    std::string plain;      // the file as installed
    std::string gz;
    std::string lz;
    Digests plain_digests;
    Digests gz_digests;
    Digests lz_digests;
    std::vector<DeltaArtifact> deltas;
};

Digests DigestsOf(const std::string& bytes);

// Makes file contents: reads `from=` files below the description's folder, generates the rest,
// and signs program files in a scratch folder with the keys, loaded when first needed.
class ArtifactMaker {
public:
    ArtifactMaker(std::filesystem::path base_dir, std::filesystem::path scratch_dir, MkrepoKeys keys);
    ~ArtifactMaker();

    // False with a message when a source cannot be read, a key is missing or a step fails.
    bool Make(const FileSpec& file, FileArtifact* artifact, std::string* error);

    // The XML comment that signs `text` with the release key: "<!--", a signature frame in text
    // form, "-->". Appended to `text`, the comment's first 4 and last 3 bytes are the frame's
    // leading and trailing padding, so that `text` followed by it passes the signature check.
    bool SignatureComment(const std::string& text, std::string* comment, std::string* error);

private:
    bool content(const ContentSpec& spec, std::string* bytes, std::string* error);
    bool read_from(const std::string& relative, std::string* bytes, std::string* error);
    bool sign(const ContentSpec& spec, std::string* bytes, std::string* error);
    bool append_frame(const FrameRequest& request, std::string* bytes, std::string* error);
    const SigningKey* key(SigningKeyChoice choice, std::string* error);

    std::filesystem::path base_dir_;
    std::filesystem::path scratch_dir_;
    MkrepoKeys keys_;
    std::map<SigningKeyChoice, std::unique_ptr<SigningKey>> loaded_keys_;
};
