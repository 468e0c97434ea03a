#include "common/temp_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <random>
#include <string>
#include <string_view>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "common/path_util.h"
#include "common/text_util.h"

namespace {

constexpr std::string_view kTemplateCharacters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kTemplate = "XXXXXX";
// Fresh names tried before giving up; with 62^6 names a clash is already unlikely.
constexpr int kMaxAttempts = 1000;

// A generator seeded from the system's entropy source once per thread, so that names are neither
// predictable nor repeated within one second.
std::mt19937_64& generator() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

// A directory left by an earlier run is reused only when it is a real directory (not a link to
// one elsewhere) of the running user that no one else may write into: in a shared parent such as
// /tmp another user could otherwise plant an entry of the expected name and redirect the writes.
bool is_own_private_directory(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// The name of a directory left by an earlier run, or empty. Fails with the system error when the
// parent cannot be read.
int find_reusable(const std::string& parent, std::string_view prefix, std::string* found) {
    const KX_unique_dir dir(opendir(parent.c_str()));
    if (!dir) return errno != 0 ? errno : EIO;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + kTemplate.size()) continue;
        if (strncasecmp(name.data(), prefix.data(), prefix.size()) != 0) continue;
        if (!is_own_private_directory(parent + "/" + std::string(name))) continue;
        *found = name;
        return 0;
    }
    return 0;
}

int choose_directory(KX_string* directory, std::string_view prefix) {
    const std::string parent(directory->view());
    std::string reusable;
    const int listed = find_reusable(parent, prefix, &reusable);
    if (listed != 0) return listed;
    if (!reusable.empty()) {
        return UpdcomUtilsCreatePathCstr(directory, reusable.c_str()) == 0 ? 0 : ENOMEM;
    }
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        KX_string name = KX_string::from(std::string(prefix) + std::string(kTemplate));
        UpdcomUtilsGenerateTemplate(&name);
        KX_string candidate = *directory;
        if (UpdcomUtilsCreatePath(&candidate, name) != 0) return ENOMEM;
        if (!exists(candidate.str())) {
            *directory = candidate;
            return 0;
        }
    }
    return EEXIST;
}

}  // namespace

int UpdcomUtilsGenerateTemplate(KX_string* text) {
    if (text == nullptr || text->empty()) return 0;
    std::string value(text->view());
    std::uniform_int_distribution<size_t> pick(0, kTemplateCharacters.size() - 1);
    for (size_t i = value.size(); i > 0 && value[i - 1] == 'X'; --i) {
        value[i - 1] = kTemplateCharacters[pick(generator())];
    }
    updcom_detail::assign(text, value);
    return 0;
}

int UpdcomUtilsGenerateTempDirectory(KX_string* directory, const char* prefix) {
    if (directory == nullptr) return EINVAL;
    const std::string_view prefix_text = prefix != nullptr ? prefix : "";
    return KX_guard_no_memory(ENOMEM, [&] {
        const int result = directory->empty() ? EINVAL : choose_directory(directory, prefix_text);
        if (result == 0) return 0;
        *directory = KX_string::from(std::string(prefix_text) + std::string(kTemplate));
        return result;
    });
}
