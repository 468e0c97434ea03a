// Deciding one FILE of the index: is the file that is there the one the index describes?
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/digest_index.h"
#include "common/file_version.h"
#include "common/os_checker.h"
#include "common/path_util.h"
#include "common/text_util.h"
#include "common/xml_util.h"
#include "engine/update_index_values.h"
#include "engine/update_install_copy.h"
#include "engine/update_mark.h"
#include "engine/update_mark_digest.h"
#include "engine/update_mark_module.h"
#include "engine/update_session.h"
#include "transfer/module_table.h"

namespace {

// Checks existence only: any successful stat counts, whether the path is a file or a directory.
bool file_exists(const KX_string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The file's name where it is: the whole NAME in the mirror (compressed name kept), the last
// component of NAME for an installed file.
KX_string local_path(UpdateSession* session, pugi::xml_node file, const KX_string& directory,
                     const char* name) {
    // Install mode keeps only the last NAME component, so "a/b/lib.so" is looked for as the
    // directory joined with "lib.so", plus whatever extension the archive helper gives for the
    // mode.
    const bool install_mode = session->data().installMode;
    KX_string file_name = KX_string::from(name);
    if (install_mode) UpdcomUtilsPathGetLast(&file_name, '/');
    KX_string extension;
    UpdcomGenericsComputeArchiveExt(file, session->archiveExt, &extension, install_mode);
    KX_string path;
    PathMergeSmart(&path, directory, file_name, KX_string(), KX_string(), extension);
    return path;
}

// The version rule: 0 when it decides nothing, UPDATE_MARK_DIRTY or UPDATE_MARK_LOCAL_NEWER.
// *note receives " <local> -> <index>" for a file that the rule made dirty.
int version_rule(UpdateSession* session, const UpdateMarkModule& module, pugi::xml_node file,
                 const KX_string& path, std::string* note) {
    const char* index_text = UpdateIndexValue(file, "VERSION");
    uint64_t index_version = 0;
    uint64_t local_version = 0;
    // Without a parsable index VERSION or a version readable from the local file, the rule stays
    // silent and the digest decides.
    if (index_text == nullptr ||
        UpdateHelperConvertVersionStrToInt(index_text, &index_version) != UPDATE_OK ||
        !UpdcomFileVersionInitFromFile(path.c_str(), &local_version)) {
        return 0;
    }
    const KX_string local_text = UpdcomFileVersionGetVersionString(local_version);
    const KX_string index_version_text = UpdcomFileVersionGetVersionString(index_version);
    const std::initializer_list<const char*> args = {path.c_str(), local_text.c_str(),
                                                     index_version_text.c_str()};
    const bool force = session->data().forceUpdate;
    int flags = 0;
    // Under the NO_VERSION policy, a newer index version makes the file dirty. A newer local
    // version is logged (as an error when forcing, otherwise as a warning) and returned as
    // LOCAL_NEWER. Equal versions decide nothing.
    if (module.policy == UPDATE_MODULE_POLICY_NO_VERSION) {
        if (index_version > local_version) {
            session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 115, args);
            flags = UPDATE_MARK_DIRTY;
        } else if (local_version > index_version) {
            session->log.log(force ? UPDATE_LOG_ERROR : UPDATE_LOG_WARNING, UPDATE_OK, 114, args);
            flags = UPDATE_MARK_LOCAL_NEWER;
        }
    } else if (module.policy == UPDATE_MODULE_POLICY_UPDATE && index_version != local_version) {
        const bool downgrade = !force && local_version > index_version;
        session->log.log(UPDATE_LOG_INFO, UPDATE_OK, downgrade ? 183 : 181, args);
        flags = UPDATE_MARK_DIRTY;
    }
    if (flags == UPDATE_MARK_DIRTY) {
        *note = " " + local_text.str() + " -> " + index_version_text.str();
    }
    return flags;
}

// The regular rule: version, COPYONCE and digest. *note as for the version rule.
int regular_rule(UpdateSession* session, const UpdateMarkModule& module, pugi::xml_node file,
                 const KX_string& path, std::string* note) {
    const UpdateData& data = session->data();
    // Mirror mode compares against the ZIP-kind digest and uses the version rule only when
    // versionCheck is set. Any mismatch or digest failure, including a missing file, counts as
    // dirty.
    if (!data.installMode) {
        const int version = data.versionCheck ? version_rule(session, module, file, path, note) : 0;
        if (version != 0) return version;
        return UpdateMarkCheckDigestWithElement(session, file, path.c_str(), UPDCOM_DIGEST_KIND_ZIP,
                                                nullptr, true) != UPDATE_OK
                   ? UPDATE_MARK_DIRTY
                   : 0;
    }
    const char* copy_once = UpdateIndexValue(file, "COPYONCE");
    // A file with COPYONCE="true" is fetched only while it is absent; an existing one is never
    // marked, whatever its version or digest.
    if (copy_once != nullptr && std::string_view(copy_once) == "true") {
        return file_exists(path) ? 0 : UPDATE_MARK_DIRTY;
    }
    const int version = version_rule(session, module, file, path, note);
    if (version != 0) return version;
    // Install mode checks the installed file against its FILE-kind digest. Failing to match, or
    // failing to compute the digest, makes it dirty.
    return UpdateMarkCheckDigestWithElement(session, file, path.c_str(), UPDCOM_DIGEST_KIND_FILE,
                                            nullptr, true) != UPDATE_OK
               ? UPDATE_MARK_DIRTY
               : 0;
}

bool group_number(const char* name, gid_t* number) {
    // The buffer has a fixed size; a group entry that does not fit makes getgrnam_r fail, and the
    // name stays unresolved.
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    *number = found->gr_gid;
    return true;
}

// A dirty file's GROUP becomes a group number where it names a group of this machine; a missing
// GROUP or PROTECTION is taken from the file that is there, when there is one.
void complete_group_and_protection(pugi::xml_node file, const KX_string& path) {
    const char* group = UpdateIndexValue(file, "GROUP");
    bool resolved = false;
    if (group != nullptr) {
        gid_t number = 0;
        resolved = group_number(group, &number);
        if (resolved) {
            AddChildElementAttributeValue(file, "GROUP", "value", std::to_string(number).c_str());
        }
    }
    const bool has_protection = UpdateIndexValue(file, "PROTECTION") != nullptr;
    // Nothing needs filling in when the group resolved and PROTECTION is given. Otherwise the
    // local file, if stat succeeds, supplies the missing parts.
    if (resolved && has_protection) return;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    // A GROUP that names no local group is left as given; only a missing GROUP takes the file's
    // gid.
    if (group == nullptr) {
        AddChildElementAttributeValue(file, "GROUP", "value", std::to_string(info.st_gid).c_str());
    }
    if (!has_protection) {
        const long protection = UpdateModeToProtection(static_cast<unsigned>(info.st_mode));
        AddChildElementAttributeValue(file, "PROTECTION", "value",
                                      std::to_string(protection).c_str());
    }
}

// Mirror mode with delta updates: a DELTA is fetched when the mirrored patch differs.
int mark_mirrored_patches(UpdateSession* session, pugi::xml_node file,
                          const KX_string& directory, int* flags) {
    // Each DELTA's patch is looked for by its own NAME in the module directory. A missing or
    // differing patch is recorded in updatedFiles and adds UPDATE_MARK_PATCH to the file's flags.
    const auto mark_delta = [&](pugi::xml_node delta) {
        const char* name = UpdateIndexValue(delta, "NAME");
        if (name == nullptr) return session->log.Fail(UPDATE_ERR_MARK_FILE_NO_NAME, 63);
        KX_string patch;
        PathMergeSmart(&patch, directory, KX_string::from(name), KX_string(), KX_string(),
                       KX_string());
        const bool differs =
            CheckFileMd5(delta, patch.c_str(), UPDCOM_DIGEST_KIND_FILE) != UPDATE_OK;
        if (differs) {
            KX_string last;
            PathGetLast(&last, patch, '/');
            session->updatedFiles.push_back(last.str());
            *flags |= UPDATE_MARK_PATCH;
        }
        UpdateMarkSetFlag(delta, "isDirty", differs);
        return UPDATE_OK;
    };
    return UpdateIndexForEachChild(session->log, file, "DELTA",
                                   UPDATE_ERR_MARK_FILE_UNNAMED_ELEMENT, 62, mark_delta);
}

// The definition-file update decides the files of a definition module by their names.
int definition_rule(UpdateSession* session, const UpdateMarkModule& module, const char* name,
                    const KX_string& path, int* flags) {
    // Without a kept list, this definition module never went through the plug-in, and that is an
    // error here.
    if (module.definitionFiles == nullptr) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_MARK_FILE, 103);
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    KX_string last = KX_string::from(name);
    UpdcomUtilsPathGetLast(&last, '/');
    // Matches the last NAME component exactly against the plug-in's names. A match is dirty and
    // anything else clean; no version or digest is consulted.
    for (const std::string& listed : *module.definitionFiles) {
        if (last == std::string_view(listed)) {
            session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 176, {path.c_str()});
            *flags = UPDATE_MARK_DIRTY;
            return UPDATE_OK;
        }
    }
    *flags = UPDATE_MARK_CLEAN;
    return UPDATE_OK;
}

}  // namespace

void UpdateMarkSetFlag(pugi::xml_node element, const char* name, bool value) {
    pugi::xml_attribute flag = element.attribute(name);
    // The attribute is added on first use, so it appears only once however often it is set.
    if (!flag) flag = element.append_attribute(name);
    flag.set_value(value ? "true" : "false");
}

int UpdateMarkDecideFile(UpdateSession* session, const UpdateMarkModule& module,
                         pugi::xml_node file, int* flags) {
    const UpdateData& data = session->data();
    *flags = UPDATE_MARK_CLEAN;
    const char* name = UpdateIndexValue(file, "NAME");
    const char* os = UpdateIndexValue(file, "OS");
    // Every FILE must have NAME and OS; a missing one fails the walk with message 33.
    if (name == nullptr || os == nullptr) return session->log.Fail(UPDATE_ERR_MARK_FILE, 33);
    // In install mode, a file meant for another OS is logged and left clean before any path is
    // built.
    if (data.installMode && !UpdcomOsCheckerCheckOs(module.osTree, KX_string::from(os))) {
        session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 116, {name});
        return UPDATE_OK;
    }
    KX_string directory;
    const int placed = UpdateMarkFileDirectory(session, module, file, true, &directory);
    if (placed != UPDATE_OK) return placed;
    const KX_string path = local_path(session, file, directory, name);

    // A definition module's file takes the regular rule when it carries useRegularUpdate="true";
    // any other file of that module goes to the plug-in's list.
    const bool regular =
        module.type == UPDATE_MODULE_TYPE_REGULAR ||
        (module.type == UPDATE_MODULE_TYPE_DEFINITIONS &&
         std::string_view(file.attribute("useRegularUpdate").value()) == "true");
    if (!regular) {
        // Any module type other than the two known ones is an error here.
        if (module.type != UPDATE_MODULE_TYPE_DEFINITIONS) {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_MARK_FILE, 103);
            return UPDATE_ERR_INVALID_ARGUMENT;
        }
        return definition_rule(session, module, name, path, flags);
    }

    std::string note;
    int decided = regular_rule(session, module, file, path, &note);
    if (decided == UPDATE_MARK_DIRTY) {
        // Once a selfupdate is pending, later dirty files are no longer listed in updatedFiles,
        // but their group and protection are still completed.
        if (!session->selfupdatePending) {
            KX_string entry;
            PathGetLast(&entry, path, '/');
            session->updatedFiles.push_back(entry.str() + note);
        }
        complete_group_and_protection(file, path);
    }
    // In mirror mode with versionCheck, a local file newer than the index aborts the whole marking
    // with message 119.
    if (!data.installMode && data.versionCheck && decided == UPDATE_MARK_LOCAL_NEWER) {
        return session->log.Fail(UPDATE_ERR_OLDER_VERSION, 119);
    }
    // Patch marking can add UPDATE_MARK_PATCH even to a clean file, so a module can become dirty
    // through its patches alone.
    if (!data.installMode && data.deltaUpdate) {
        const int patches = mark_mirrored_patches(session, file, directory, &decided);
        if (patches != UPDATE_OK) return patches;
    }
    *flags = decided == 0 ? UPDATE_MARK_CLEAN : decided;
    return UPDATE_OK;
}
