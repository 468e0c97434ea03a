// The XML text of info files.
#pragma once

#include "file_artifacts.h"
#include "repo_description.h"

#include <functional>
#include <string>

enum class PackForm { gz, lz };

// The artifact made for a file of a module.
using ArtifactLookup = std::function<const FileArtifact&(const ModuleSpec&, const FileSpec&)>;
// The signature comment of a text (see ArtifactMaker::SignatureComment); throws on failure.
using TextSigner = std::function<std::string(const std::string&)>;

// The whole unpacked info file: XML declaration, root UPDATE, one MODULE per line start, and the
// digest line(s) over everything before them as the root's last child. Sizes and ZIP digests
// describe the files in `form`, except for files whose `ext` chooses the other form. With a signer,
// every "</MODULE>" is followed by the signature comment of its module's text (from "<MODULE"), and
// the file ends with the signature comment of all that precedes it.
std::string InfoFileText(const std::vector<ModuleSpec>& modules, const RepoDescription& description,
                         PackForm form, const ArtifactLookup& artifacts, const TextSigner& signer);
