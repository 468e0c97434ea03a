// The one check that keeps server-given install directories inside the directories the user gave.
#include <filesystem>
#include <string>

#include "engine/update_mark.h"
#include "engine/update_session.h"

namespace {

namespace fs = std::filesystem;

// Makes the path absolute against the current directory and collapses "." and ".." by text alone,
// without resolving symlinks. If making it absolute fails, the path is normalised as given.
fs::path normalised(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) absolute = fs::path(path);
    return absolute.lexically_normal();
}

// Compares whole path components as a prefix, so "/opt/app/sub" is inside "/opt/app" but
// "/opt/application" is not. An empty root contains nothing.
bool inside(const fs::path& candidate, const std::string& root_text) {
    if (root_text.empty()) return false;
    const fs::path root = normalised(root_text);
    auto c = candidate.begin();
    for (auto r = root.begin(); r != root.end(); ++r) {
        if (r->empty()) continue;  // the trailing "" of a path that ends in "/"
        if (c == candidate.end() || *c != *r) return false;
        ++c;
    }
    return true;
}

}  // namespace

// Checks the install directory first, then each module install path in map order. The first root
// holding the normalised directory is returned exactly as the settings spell it.
std::string UpdateInstallRootOf(const UpdateSession* session, const KX_string& directory) {
    if (directory.empty()) return std::string();
    const fs::path candidate = normalised(directory.str());
    const UpdateData& data = session->data();
    if (data.installDir != nullptr && inside(candidate, data.installDir)) return data.installDir;
    for (const UpdcomStringMapElement& element :
         const_cast<UpdateSession*>(session)->settings.module_install_paths().elements) {
        if (inside(candidate, element.value.str())) return element.value.str();
    }
    return std::string();
}

bool UpdateInstallPathAllowed(const UpdateSession* session, const KX_string& directory) {
    return !UpdateInstallRootOf(session, directory).empty();
}
