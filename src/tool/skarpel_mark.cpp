// Marking the index tree for a bundle.
#include "tool/skarpel_mark.h"

#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "common/digest_file.h"
#include "common/digest_index.h"
#include "common/file_version.h"
#include "common/path_util.h"
#include "common/xml_util.h"
#include "logging/log_calls.h"
#include "tool/skarpel_data.h"

namespace {

constexpr int kLevelInfo = 2;
constexpr int kLevelError = 5;

// Result codes returned to the caller; the kMessage constants below are the log message numbers
// that go with them.
constexpr int kNoRoot = 13;
constexpr int kModuleIncomplete = 11;
constexpr int kFileIncomplete = 10;
constexpr int kLocalNewer = 17;
constexpr int kFileUnnamedElement = 12;

constexpr int kMessageTreeUnnamed = 35;
constexpr int kMessageModuleIncomplete = 34;
constexpr int kMessageFileIncomplete = 33;
constexpr int kMessageLocalNewerStop = 119;
constexpr int kMessageLocalNewer = 114;
constexpr int kMessageLocalOlder = 115;
constexpr int kMessageNoDigest = 111;
constexpr int kMessageDigestDiffers = 117;
constexpr int kMessageFileUnnamed = 57;
constexpr int kMessagePathOutside = 2047;

// Result flags of one FILE.
constexpr int kLocalHigher = 1;
// Bits of one FILE's flags: compare_versions yields 0, kLocalHigher or kFileDirty, and the digest
// check can add kFileDirty only when neither bit is set.
constexpr int kFileDirty = 4;

// pugixml gives an empty string, not null, for a node without a name, so the first character is
// enough to tell.
bool unnamed(pugi::xml_node element) { return element.name()[0] == '\0'; }

bool named(pugi::xml_node element, const char* name) {
    return std::strcmp(element.name(), name) == 0;
}

// Element children only: text and comments between them do not count.
template <typename Visit>
int for_each_element(pugi::xml_node parent, Visit&& visit) {
    // The first non-zero result stops the walk and is passed up, so elements before a failing one
    // keep the marks they already got.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const int result = visit(child);
        if (result != 0) return result;
    }
    return 0;
}

void set_flag(pugi::xml_node element, const char* attribute, bool value) {
    pugi::xml_attribute flag = element.attribute(attribute);
    // Reusing an existing attribute keeps repeated marking from adding duplicate attributes.
    if (!flag) flag = element.append_attribute(attribute);
    flag.set_value(value ? "true" : "false");
}

const char* value_of(pugi::xml_node element, const char* child) {
    return GetChildElementAttributeValueByName(element, child, "value");
}

class IndexMarker {
public:
    explicit IndexMarker(SkarpelData* data) : data_(data) {}

    int mark_module(pugi::xml_node module, bool* module_dirty) {
        const char* destination = value_of(module, "DESTINATION");
        const char* source = value_of(module, "SOURCE");
        if (destination == nullptr || source == nullptr) {
            Log0(nullptr, 0, kLevelError, kModuleIncomplete, kMessageModuleIncomplete);
            return kModuleIncomplete;
        }
        const KX_string source_text = KX_string::from(source);
        // A SOURCE rejected by UpdcomServerPathStaysInside fails the module with 11 (message 2047)
        // before any of its files is looked at.
        if (!UpdcomServerPathStaysInside(source_text)) return refuse_path(source_text);
        // The module's files are looked for where the engine downloads, whatever the destination.
        KX_string temp = data_->tempDirectory;
        // The temporary directory gets '/' separators and its trailing separator adjusted before
        // SOURCE is merged onto it; the result in local_directory_ serves every FILE of this
        // module.
        UpdcomPathUtilsReplaceToSep(&temp, '/');
        PathCheckRightSep(&temp, '/', false);
        PathMergeSmart(&local_directory_, temp, source_text, KX_string(), KX_string(), KX_string());
        // Only FILE children are checked; other elements are skipped, and the first failing file
        // ends the module.
        return for_each_element(module, [&](pugi::xml_node file) {
            return named(file, "FILE") ? mark_file(file, module_dirty) : 0;
        });
    }

private:
    int refuse_path(const KX_string& path) {
        Log1(nullptr, 0, kLevelError, kModuleIncomplete, kMessagePathOutside, path.c_str());
        return kModuleIncomplete;
    }

    int mark_file(pugi::xml_node file, bool* module_dirty) {
        int flags = 0;
        const int result = check_file(file, &flags);
        if (result != 0) return result;
        // isDirty is written as "true" or "false" on each checked FILE, so marks left by an
        // earlier marking are overwritten.
        set_flag(file, "isDirty", (flags & kFileDirty) != 0);
        // Traced through check_file, flags is only 0 or kFileDirty here: kLocalHigher with version
        // checks on returns 17 first, and with them off nothing sets it. So > 2 means dirty, and
        // only a dirty file clears nothingDirty and marks its module.
        if (flags > 2) {
            data_->nothingDirty = false;
            *module_dirty = true;
        }
        return 0;
    }

    int check_file(pugi::xml_node file, int* flags) {
        const char* name = value_of(file, "NAME");
        // OS only has to be present; its value is not used here.
        if (name == nullptr || value_of(file, "OS") == nullptr) {
            Log0(nullptr, 0, kLevelError, kFileIncomplete, kMessageFileIncomplete);
            return kFileIncomplete;
        }
        const KX_string name_text = KX_string::from(name);
        if (!UpdcomServerPathStaysInside(name_text)) return refuse_path(name_text);
        KX_string local = local_directory_;
        UpdcomUtilsCreatePath(&local, name_text);

        std::string version_note;
        // Without version checks the flags stay 0 and the digest alone decides.
        if (data_->update.versionCheck) *flags = compare_versions(file, local, &version_note);
        // A file already found older is dirty and a newer one is left alone, so the digest is only
        // computed when versions are equal, unknown or not checked.
        if ((*flags & (kLocalHigher | kFileDirty)) == 0 && digest_differs(file, local)) {
            *flags |= kFileDirty;
        }
        if ((*flags & kFileDirty) != 0) {
            KX_string listed;
            PathGetLast(&listed, local, '/');
            // The list entry is the last path component plus the version note: name "a.dll" and
            // note " X -> Y" give "a.dll X -> Y"; when only the digest differs the note is empty
            // and just the name is listed.
            KX_string_append_cstr(&listed, version_note.c_str());
            KX_dynarray_add(data_->updatedFiles.get(), listed);
        }
        // A newer local file is never added to updatedFiles (it carries no dirty bit) and stops
        // the whole marking with 17.
        if (data_->update.versionCheck && (*flags & kLocalHigher) != 0) {
            Log0(nullptr, 0, kLevelError, kLocalNewer, kMessageLocalNewerStop);
            return kLocalNewer;
        }
        return 0;
    }

    // Compares the local file's version with the index's; unknown versions compare as equal.
    static int compare_versions(pugi::xml_node file, const KX_string& local, std::string* note) {
        const char* index_text = value_of(file, "VERSION");
        uint64_t index_version = 0;
        uint64_t local_version = 0;
        // A missing or unparsable version on either side returns 0, so the file falls through to
        // the digest comparison.
        if (index_text == nullptr ||
            UpdateHelperConvertVersionStrToInt(index_text, &index_version) != 0 ||
            !UpdcomFileVersionInitFromFile(local.c_str(), &local_version)) {
            return 0;
        }
        const KX_string local_text = UpdcomFileVersionGetVersionString(local_version);
        const KX_string index_version_text = UpdcomFileVersionGetVersionString(index_version);
        // Newer is logged as an error with both version strings; older only at info level.
        if (local_version > index_version) {
            Log3(nullptr, 0, kLevelError, kLocalNewer, kMessageLocalNewer, local.c_str(),
                 local_text.c_str(), index_version_text.c_str());
            return kLocalHigher;
        }
        if (local_version < index_version) {
            Log3(nullptr, 0, kLevelInfo, 0, kMessageLocalOlder, local.c_str(), local_text.c_str(),
                 index_version_text.c_str());
            *note = " " + local_text.str() + " -> " + index_version_text.str();
            return kFileDirty;
        }
        return 0;
    }

    // A missing digest, a missing or unreadable local file and a different digest all count as
    // a difference.
    static bool digest_differs(pugi::xml_node file, const KX_string& local) {
        int algorithm = 0;
        const char* expected = nullptr;
        // A failed attribute read and a digest that comes back null are treated alike: logged with
        // message 111 and counted as different.
        if (UpdcomDigestAttributesGet(file, UPDCOM_DIGEST_KIND_FILE, &algorithm, &expected) != 0 ||
            expected == nullptr) {
            Log1(nullptr, 0, kLevelError, 0, kMessageNoDigest, local.c_str());
            return true;
        }
        KX_string computed;
        if (GetFileDigest(local.c_str(), &computed, algorithm) != 0) return true;
        // Digests of different lengths cannot match, so only equal lengths are compared byte for
        // byte.
        if (computed.size() != std::strlen(expected)) return true;
        if (computed.view() == expected) return false;
        Log3(nullptr, 0, kLevelInfo, 0, kMessageDigestDiffers, local.c_str(), computed.c_str(),
             expected);
        return true;
    }

    SkarpelData* data_;
    // Merged local path of the module being marked; mark_module sets it before any of that
    // module's files is checked.
    KX_string local_directory_;
};

pugi::xml_node index_root(SkarpelData* data) {
    // Without a parsed tree an empty node comes back, which both callers turn into code 13.
    if (data->indexTree == nullptr) return {};
    return data->indexTree->document_element();
}

int unnamed_in_tree() {
    Log0(nullptr, 0, kLevelError, kNoRoot, kMessageTreeUnnamed);
    return kNoRoot;
}

}  // namespace

int SkarpelMarkDirtyFiles(SkarpelData* data) {
    // Reset first so that a repeated marking starts from no dirty files and an empty list.
    data->nothingDirty = true;
    KX_dynarray_clear(data->updatedFiles.get());
    const pugi::xml_node root = index_root(data);
    if (!root) return unnamed_in_tree();
    IndexMarker marker(data);
    return for_each_element(root, [&](pugi::xml_node module) {
        // Every element child of the root must have a name; non-MODULE elements are ignored, but a
        // MODULE lacking a NAME attribute fails like an unnamed one.
        if (unnamed(module)) return unnamed_in_tree();
        if (!named(module, "MODULE")) return 0;
        if (!module.attribute("NAME")) return unnamed_in_tree();
        bool module_dirty = false;
        const int result = marker.mark_module(module, &module_dirty);
        if (result != 0) return result;
        // Written only after all of the module's files succeeded; it is true when any FILE turned
        // out dirty.
        set_flag(module, "isDirtyModule", module_dirty);
        return 0;
    });
}

int SkarpelMarkPrivateDirtyFiles(SkarpelData* data) {
    // Unlike SkarpelMarkDirtyFiles, this neither resets nothingDirty nor touches updatedFiles, and
    // it reads no local files.
    const pugi::xml_node root = index_root(data);
    if (!root) return unnamed_in_tree();
    return for_each_element(root, [](pugi::xml_node module) {
        if (unnamed(module)) return unnamed_in_tree();
        if (!named(module, "MODULE")) return 0;
        const int result = for_each_element(module, [](pugi::xml_node file) {
            // An unnamed element inside a module fails with 11 and message 34, the codes used for
            // incomplete modules.
            if (unnamed(file)) {
                Log0(nullptr, 0, kLevelError, kModuleIncomplete, kMessageModuleIncomplete);
                return kModuleIncomplete;
            }
            if (!named(file, "FILE")) return 0;
            // Each FILE is marked before its children are walked, so an unnamed DELTA leaves this
            // FILE marked but its module not.
            set_flag(file, "isDirty", true);
            return for_each_element(file, [](pugi::xml_node delta) {
                if (unnamed(delta)) {
                    Log0(nullptr, 0, kLevelError, kFileUnnamedElement, kMessageFileUnnamed);
                    return kFileUnnamedElement;
                }
                if (named(delta, "DELTA")) set_flag(delta, "isDirty", true);
                return 0;
            });
        });
        if (result != 0) return result;
        set_flag(module, "isDirtyModule", true);
        return 0;
    });
}
