// Builds a repository tree from a parsed description: module files first, then the info files
// that describe them, the product files and the master index that lists them all.
#include "mkrepo.h"

#include "compression.h"
#include "digest_text.h"
#include "file_artifacts.h"
#include "info_writer.h"
#include "repo_description.h"
#include "repo_paths.h"

#include "common/digest_manager.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Marks a folder as mkrepo's output, so that a later run may replace it.
constexpr const char* kStampName = ".mkrepo";
// Build writes this file last, and put_in_place replaces an existing non-empty folder only if it
// holds this file.
constexpr const char* kStampText = "update repository written by skarpel mkrepo\n";

// Every build step throws this, and build() turns its text into the caller's error; other
// std::exceptions are caught there too.
struct BuildError {
    std::string text;
};

// A folder beside the output that is removed again unless it was renamed into place.
class StagingDir {
public:
    // Output /srv/repo with purpose "mkrepo" gives the pattern /srv/.repo.mkrepo-XXXXXX. mkdtemp
    // replaces the X's inside the string's own buffer and creates the folder. Staying in the
    // output's parent folder lets put_in_place move the tree with a rename.
    StagingDir(const fs::path& output, const char* purpose) {
        std::string pattern = (output.parent_path() / ("." + output.filename().string() + "." +
                                                       purpose + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw BuildError{"cannot make a folder beside " + output.string() + ": " +
                             std::error_code(errno, std::generic_category()).message()};
        }
        path_ = pattern;
    }
    // A destructor must not throw, so errors are ignored. After release() the path is empty and
    // the folder is kept.
    ~StagingDir() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    StagingDir(const StagingDir&) = delete;
    StagingDir& operator=(const StagingDir&) = delete;

    const fs::path& path() const { return path_; }
    // Called once the folder has been renamed into place, so the destructor leaves the new output
    // alone.
    void release() { path_.clear(); }

private:
    fs::path path_;
};

// Everything that decides the bytes of a file and its patches.
std::string fingerprint(const FileSpec& file) {
    // Two FileSpecs with equal fingerprints give equal artifacts, which lets make_module_files
    // write a path once for several platforms. Each ContentSpec becomes one "|"-separated line.
    // The delta names are included because they decide which patch files appear beside the file.
    std::string text;
    const auto add_content = [&](const ContentSpec& c) {
        text += std::to_string(static_cast<int>(c.kind)) + "|" + std::to_string(static_cast<int>(c.fill)) +
                "|" + std::to_string(c.seed) + "|" + std::to_string(c.size) + "|" + c.from + "|" +
                c.version + "|" + std::to_string(c.changed_every) + "|" + (c.sign ? "s" : "-") +
                std::to_string(static_cast<int>(c.key)) + "\n";
    };
    add_content(file.content);
    for (const DeltaSpec& delta : file.deltas) {
        text += delta.name + "\n";
        add_content(delta.old_content);
    }
    return text;
}

// Writes every file of the tree through write_file, which places it below tree_ and refuses to
// write one path twice with different bytes.
class RepoBuilder {
public:
    RepoBuilder(const RepoDescription& description, const fs::path& tree, ArtifactMaker* maker)
        : description_(description), tree_(tree), maker_(maker) {}

    // The order matters. Info files look up artifacts with map::at, so all module files must be
    // made first, and a missing one would throw std::out_of_range. The master is written after
    // every info and product file so that index_files_ is complete.
    void Build() {
        for (const PlatformSpec& platform : description_.platforms) make_module_files(platform.modules);
        for (const InfoSpec& info : description_.includes) make_module_files(info.modules);
        for (const PlatformSpec& platform : description_.platforms) {
            // Platform names come only from the platform table (the parser checks them), so
            // FindPlatform is not null here.
            const std::string info_path(FindPlatform(platform.name)->info_path);
            write_info(info_path, platform.modules);
            if (description_.xvdf) write_info(XvdfInfoPath(info_path), platform.modules);
        }
        for (const InfoSpec& info : description_.includes) {
            // Included files lie in the folder of the platform info files that name them.
            const std::string stem = info.upd_name.substr(0, info.upd_name.size() - 4);
            write_info(JoinServerPath("/idx", stem + ".info.gz"), info.modules);
        }
        for (const ProductFileSpec& product : description_.products) write_product(product);
        if (description_.master) write_master(*description_.master);
        // The stamp is written last, so only a tree built through to here carries it.
        write_file(kStampName, kStampText);
    }

private:
    // The server path of a module file without compression extension: the file name below the
    // module's source below the root. It keys both artifacts_ and fingerprints_.
    std::string module_path(const ModuleSpec& module, const std::string& name) const {
        return JoinServerPath(JoinServerPath(description_.root, module.source), name);
    }

    void make_module_files(const std::vector<ModuleSpec>& modules) {
        for (const ModuleSpec& module : modules) {
            for (const FileSpec& file : module.files) {
                const std::string path = module_path(module, file.name);
                // emplace leaves an existing entry in place, so a second module or platform naming
                // the same path is compared, not overwritten.
                const auto [known, fresh] = fingerprints_.emplace(path, fingerprint(file));
                if (!fresh) {
                    // The same module in several platforms describes the same file.
                    if (known->second == fingerprint(file)) continue;
                    throw BuildError{"\"" + path + "\" would be written twice with different content"};
                }
                FileArtifact artifact;
                std::string error;
                // Make builds the .gz and .lz forms and one patch per delta; its failure message
                // becomes the build error.
                if (!maker_->Make(file, &artifact, &error)) throw BuildError{error};
                write_file(path + ".gz", artifact.gz);
                write_file(path + ".lz", artifact.lz);
                for (const DeltaArtifact& delta : artifact.deltas) {
                    // Patches are stored uncompressed, beside the file below the module's source.
                    write_file(module_path(module, delta.name), delta.patch);
                }
                // Kept for write_info, which describes the file's sizes and digests from it.
                artifacts_.emplace(path, std::move(artifact));
            }
        }
    }

    const FileArtifact& artifact(const ModuleSpec& module, const FileSpec& file) const {
        return artifacts_.at(module_path(module, file.name));
    }

    // The ".info.gz" file at `gz_path` and its ".info.lz" sibling.
    void write_info(const std::string& gz_path, const std::vector<ModuleSpec>& modules) {
        const auto lookup = [this](const ModuleSpec& m, const FileSpec& f) -> const FileArtifact& {
            return artifact(m, f);
        };
        // Left empty when sign-info is off, which makes InfoFileText add no signature comments.
        TextSigner signer;
        if (description_.sign_info) {
            // gz_path is captured by reference; the signer is used only during this call, while
            // gz_path is alive. Failures in either form are reported under the .gz path.
            signer = [this, &gz_path](const std::string& text) {
                std::string comment;
                std::string error;
                if (!maker_->SignatureComment(text, &comment, &error)) throw BuildError{gz_path + ": " + error};
                return comment;
            };
        }
        // Expects gz_path to end in ".gz"; e.g. /idx/a.info.gz gives /idx/a.info.lz.
        const std::string lz_path = gz_path.substr(0, gz_path.size() - 3) + ".lz";
        std::string packed;
        std::string error;
        // The text is built once per form because its sizes and ZIP digests describe the files in
        // that form. packed and error are reused for the second form.
        if (!GzipCompress(InfoFileText(modules, description_, PackForm::gz, lookup, signer), &packed, &error)) {
            throw BuildError{gz_path + ": " + error};
        }
        write_index(gz_path, packed);
        if (!LzCompress(InfoFileText(modules, description_, PackForm::lz, lookup, signer), &packed, &error)) {
            throw BuildError{lz_path + ": " + error};
        }
        write_index(lz_path, packed);
    }

    void write_product(const ProductFileSpec& product) {
        std::string text = "# product file\n";
        if (!product.servers.empty()) text += "SERVERS = " + product.servers + "\n";
        if (!product.product_info.empty()) text += "PRODUCTINFO = " + product.product_info + "\n";
        if (!product.update_root.empty()) text += "UPDATEROOT = " + product.update_root + "\n";
        // product.path is stored relative, so "/" is prepended; write_index records its digest for
        // the master index.
        write_index("/" + product.path, WithIndexDigestLine(text, description_.index_digest));
    }

    // The master index changes whenever any index or info file changes.
    void write_master(const std::string& path) {
        std::string text = "# master index\n";
        // index_files_ is a map, so entries are listed in path order whatever order they were
        // written in, keeping the output the same from run to run.
        for (const auto& [index_path, sha256] : index_files_) text += index_path + " " + sha256 + "\n";
        // write_file rather than write_index, so the master index never lists itself.
        write_file("/" + path, WithIndexDigestLine(text, description_.index_digest));
    }

    void write_index(const std::string& path, const std::string& bytes) {
        write_file(path, bytes);
        index_files_[path] = DigestHex(bytes, UPDCOM_DIGEST_SHA256);
    }

    // Writes a file of the tree; two different contents for one path are an error.
    void write_file(const std::string& server_path, const std::string& bytes) {
        // Yields the path relative to the tree, or nothing when it would climb out.
        const auto relative = NormalizeInsidePath(server_path);
        if (!relative) throw BuildError{"\"" + server_path + "\" leaves the repository"};
        // Keyed by the normalized relative path, so "/a" and "a" count as one file. Writing the
        // same bytes again is a no-op.
        const auto [known, fresh] = written_.emplace(*relative, DigestHex(bytes, UPDCOM_DIGEST_SHA256));
        if (!fresh) {
            if (known->second == DigestHex(bytes, UPDCOM_DIGEST_SHA256)) return;
            throw BuildError{"\"" + *relative + "\" would be written twice with different content"};
        }
        const fs::path target = tree_ / *relative;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) throw BuildError{"cannot make " + target.parent_path().string() + ": " + ec.message()};
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed open or write leaves the stream failed, so this one check covers both.
        if (!out.flush()) throw BuildError{"cannot write " + target.string()};
    }

    const RepoDescription& description_;
    fs::path tree_;
    ArtifactMaker* maker_;
    // The four maps are keyed by string and iterated in key order, where they are iterated at all.
    std::map<std::string, FileArtifact> artifacts_;     // by server path without extension
    std::map<std::string, std::string> fingerprints_;   // by server path without extension
    std::map<std::string, std::string> written_;        // relative path -> SHA-256
    std::map<std::string, std::string> index_files_;    // server path -> SHA-256
};

// Moves the finished tree to `output`, replacing an earlier mkrepo output there.
void put_in_place(StagingDir* staging, const fs::path& output) {
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling symlink counts as existing and goes
    // through the checks below.
    if (!fs::exists(fs::symlink_status(output, ec))) {
        fs::rename(staging->path(), output, ec);
        if (ec) throw BuildError{"cannot rename the new tree to " + output.string() + ": " + ec.message()};
        staging->release();
        return;
    }
    // A symlink to a folder is not a directory for symlink_status and is refused. A folder is
    // replaced only when it is empty or holds the stamp.
    if (!fs::is_directory(fs::symlink_status(output)) ||
        (!fs::is_empty(output, ec) && !fs::exists(output / kStampName))) {
        throw BuildError{"refusing to replace " + output.string() +
                         ": it is neither empty nor an earlier mkrepo output"};
    }
    // The old tree is moved next to the staging folder, in the output's parent. If the second
    // rename fails, it is put back so the earlier repository stays.
    const fs::path old = staging->path().string() + "-old";
    fs::rename(output, old, ec);
    if (ec) throw BuildError{"cannot move " + output.string() + " aside: " + ec.message()};
    fs::rename(staging->path(), output, ec);
    if (ec) {
        std::error_code ignored;
        fs::rename(old, output, ignored);
        throw BuildError{"cannot rename the new tree to " + output.string() + ": " + ec.message()};
    }
    staging->release();
    // Removal errors are ignored; the new tree is already in place.
    fs::remove_all(old, ec);
}

bool build(std::string_view text, const fs::path& base_dir, const fs::path& output_dir,
           const MkrepoKeys& keys, std::string* error) {
    RepoDescription description;
    // Parsed before anything touches the disk, so a bad description changes nothing.
    if (!ParseRepoDescription(text, &description, error)) return false;
    if (output_dir.empty()) {
        *error = "no output folder given";
        return false;
    }
    try {
        const fs::path output = fs::absolute(output_dir).lexically_normal();
        // lexically_normal keeps a trailing separator as an empty file name; e.g. "repo/" becomes
        // /cwd/repo/, and parent_path gives /cwd/repo.
        const fs::path target = output.has_filename() ? output : output.parent_path();
        // The parent must exist before mkdtemp can make the sibling folders.
        fs::create_directories(target.parent_path());
        StagingDir staging(target, "mkrepo");
        // Never released, so this work folder is always removed when build returns.
        const StagingDir scratch(target, "mkrepo-work");
        // With no base folder, from= paths are resolved against the current directory.
        ArtifactMaker maker(base_dir.empty() ? fs::path(".") : base_dir, scratch.path(), keys);
        RepoBuilder builder(description, staging.path(), &maker);
        builder.Build();
        // If Build throws, staging is removed on unwinding and the output is untouched.
        put_in_place(&staging, target);
        return true;
    } catch (const BuildError& e) {
        *error = e.text;
    } catch (const std::exception& e) {
        *error = e.what();
    }
    return false;
}

}  // namespace

bool MkrepoBuild(const fs::path& description_path, const fs::path& output_dir,
                 const MkrepoKeys& keys, std::string* error) {
    // Binary mode keeps the bytes as they are; split_words handles "\r".
    std::ifstream in(description_path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + description_path.string();
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // from= paths are relative to the description's folder. A bare file name has an empty parent,
    // which build turns into ".".
    if (!build(text, description_path.parent_path(), output_dir, keys, error)) {
        *error = description_path.string() + ": " + *error;
        return false;
    }
    return true;
}

bool MkrepoBuildFromText(std::string_view description, const fs::path& base_dir,
                         const fs::path& output_dir, const MkrepoKeys& keys, std::string* error) {
    return build(description, base_dir, output_dir, keys, error);
}

std::string MkrepoPlatformInfoPath(std::string_view platform) {
    const PlatformRow* row = FindPlatform(platform);
    // Empty for a name not in the platform table.
    return row == nullptr ? std::string() : std::string(row->info_path);
}
