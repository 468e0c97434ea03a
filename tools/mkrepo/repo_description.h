// The parsed form of a repository description (the format is described in mkrepo.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ContentKind { data, elf, pe };
enum class ContentFill { text, random };
enum class SigningKeyChoice { release, second };
enum class IndexDigest { sha256, md5, old };
enum class InfoDigest { sha256, md5, both };
enum class FileDigests { both, sha256, md5 };

// Where a file's bytes come from: generated from seed and size, or read from a file.
struct ContentSpec {
    ContentKind kind = ContentKind::data;
    ContentFill fill = ContentFill::text;
    uint64_t seed = 1;
    uint64_t size = 4096;
    std::string from;              // relative to the description's folder; empty: generated
    std::string version;           // written into generated content when not empty
    uint64_t changed_every = 0;    // 0: none; K: every K-th 4096-byte block is altered
    bool sign = false;
    SigningKeyChoice key = SigningKeyChoice::release;
};

struct ExtraElement {
    std::string name;
    std::string value;
};

struct DeltaSpec {
    std::string name;              // path below root/source, ends in "delta"
    ContentSpec old_content;
};

struct FileSpec {
    std::string name;              // path below root/source
    std::string os = "ALL";
    std::string version;
    std::string ext;               // "", ".gz" or ".lz"
    ContentSpec content;
    std::vector<DeltaSpec> deltas;
    std::vector<ExtraElement> elements;
};

struct ModuleSpec {
    std::string name;
    std::string source;
    std::string destination;
    std::string version;
    std::string depend;
    std::vector<std::string> includes;   // ".upd" names
    std::vector<FileSpec> files;
    std::vector<ExtraElement> elements;
};

// The modules of one info file: a platform's or an included one.
struct InfoSpec {
    std::string upd_name;          // empty for a platform info file
    std::vector<ModuleSpec> modules;
};

struct ProductFileSpec {
    std::string path;
    std::string servers;
    std::string product_info;
    std::string update_root;
};

struct PlatformSpec {
    std::string name;
    std::vector<ModuleSpec> modules;
};

struct RepoDescription {
    std::optional<std::string> master = std::string("/idx/master.idx");
    std::vector<ProductFileSpec> products;
    std::string root = "/";
    IndexDigest index_digest = IndexDigest::sha256;
    InfoDigest info_digest = InfoDigest::sha256;
    FileDigests file_digests = FileDigests::both;
    bool xvdf = false;
    bool sign_info = false;                // signature comments after modules and info files
    std::vector<PlatformSpec> platforms;   // in table order
    std::vector<InfoSpec> includes;        // in description order
};

// Parses a description. False with "line N: reason" in *error when a statement is not understood.
bool ParseRepoDescription(std::string_view text, RepoDescription* description, std::string* error);
