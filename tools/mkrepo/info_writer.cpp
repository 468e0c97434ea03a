/*
 * Builds the text of an info file. InfoText gathers the body: module appends one MODULE element
 * with its values and a FILE element per file. When a signer is set, the signer's comment over
 * that element follows it. finish wraps the body in the XML declaration and UPDATE element, adds
 * the digest lines and signs the whole text. InfoFileText calls module for each module in order,
 * then finish once.
 */
#include "info_writer.h"

#include "digest_text.h"

namespace {

// Only &, <, > and " are replaced; every other byte, apostrophes and non-ASCII included, passes
// unchanged.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

class InfoText {
public:
    InfoText(const RepoDescription& description, PackForm form, const TextSigner& signer)
        : description_(description), form_(form), signer_(signer) {}

    void module(const ModuleSpec& module, const ArtifactLookup& artifacts) {
        // The signature below covers only this MODULE element, from its opening tag to
        // "</MODULE>", without the newline.
        const std::size_t start = text_.size();
        text_ += "<MODULE NAME=\"" + escaped(module.name) + "\">\n";
        value(1, "SOURCE", module.source);
        value(1, "DESTINATION", module.destination);
        if (!module.version.empty()) value(1, "VERSION", module.version);
        if (!module.depend.empty()) value(1, "DEPEND", module.depend);
        for (const std::string& include : module.includes) value(1, "INCLUDE", include);
        for (const ExtraElement& element : module.elements) value(1, element.name, element.value);
        // this-> is needed because the loop variable named file hides the member function.
        for (const FileSpec& file : module.files) this->file(file, artifacts(module, file));
        text_ += "</MODULE>";
        if (signer_) text_ += signer_(text_.substr(start));
        text_ += "\n";
    }

    std::string finish() {
        // finish must follow all module calls and run only once, as it prepends the declaration to
        // the body.
        text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UPDATE>\n" + text_;
        // The digest lines cover the declaration, the opening UPDATE tag and every module with its
        // comment, but not themselves or the closing tag; the final signature covers all of it.
        text_ += InfoDigestLines(text_, description_.info_digest) + "</UPDATE>\n";
        if (signer_) text_ += signer_(text_);
        return text_;
    }

private:
    void file(const FileSpec& file, const FileArtifact& artifact) {
        // With no EXT the repository form decides; with one, ".lz" chooses the LZMA form and any
        // other value gzip. ZIPSIZE and the ZIP checksums follow the same choice.
        const bool lz = file.ext.empty() ? form_ == PackForm::lz : file.ext == ".lz";
        text_ += "  <FILE>\n";
        value(2, "NAME", file.name);
        value(2, "OS", file.os);
        if (!file.version.empty()) value(2, "VERSION", file.version);
        value(2, "ZIPSIZE", std::to_string(lz ? artifact.lz.size() : artifact.gz.size()));
        value(2, "FILESIZE", std::to_string(artifact.plain.size()));
        if (!file.ext.empty()) value(2, "EXT", file.ext);
        for (const ExtraElement& element : file.elements) value(2, element.name, element.value);
        checksums(2, "FILE", artifact.plain_digests);
        checksums(2, "ZIP", lz ? artifact.lz_digests : artifact.gz_digests);
        for (const DeltaArtifact& delta : artifact.deltas) {
            text_ += "    <DELTA>\n";
            value(3, "NAME", delta.name);
            value(3, "FILESIZE", std::to_string(delta.patch.size()));
            checksums(3, "FILE", delta.patch_digests);
            checksums(3, "OLDFILE", delta.old_digests);
            text_ += "    </DELTA>\n";
        }
        text_ += "  </FILE>\n";
    }

    // Two spaces per depth level: depth 2 gives the four spaces of a value inside FILE.
    void value(int depth, const std::string& name, const std::string& text) {
        text_ += std::string(static_cast<std::size_t>(depth) * 2, ' ') + "<" + name + " value=\"" +
                 escaped(text) + "\"/>\n";
    }

    // Indented, so that no line of the body is taken for the file's own digest line.
    void checksums(int depth, const char* type, const Digests& digests) {
        const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
        auto line = [&](const char* algorithm, const std::string& value) {
            text_ += indent + "<CHECKSUM type=\"" + type + "\" algorithm=\"" + algorithm +
                     "\" value=\"" + value + "\"/>\n";
        };
        // The engine takes the first CHECKSUM of a type: the stronger digest comes first.
        if (description_.file_digests != FileDigests::md5) line("SHA256", digests.sha256);
        // md5 writes only the MD5 line, sha256 only the SHA256 line, and any other setting writes
        // both.
        if (description_.file_digests != FileDigests::sha256) line("MD5", digests.md5);
    }

    const RepoDescription& description_;
    PackForm form_;
    // Held by reference, so the signer and description must outlive the InfoText, as they do
    // inside InfoFileText.
    const TextSigner& signer_;
    std::string text_;
};

}  // namespace

std::string InfoFileText(const std::vector<ModuleSpec>& modules, const RepoDescription& description,
                         PackForm form, const ArtifactLookup& artifacts, const TextSigner& signer) {
    InfoText text(description, form, signer);
    for (const ModuleSpec& module : modules) text.module(module, artifacts);
    return text.finish();
}
