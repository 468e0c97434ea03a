// The product-info file and its included info files: fetched, unpacked, checked, loaded and merged
// into the session's index tree.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "common/integrity_check.h"
#include "common/path_util.h"
#include "common/string_map.h"
#include "common/text_util.h"
#include "common/update_integrity.h"
#include "engine/update.h"
#include "engine/update_check.h"
#include "engine/update_session.h"
#include "engine/update_signature.h"

namespace {

// Separators of module-name lists (DEPEND values, the update-modules list).
constexpr const char* kNameSeparators = ", \t";

std::string upper(std::string text) {
    // Each char goes through unsigned char because std::toupper is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return text;
}

void add_module_name(UpdateSession* session, const std::string& name) {
    const std::string key = upper(name);
    auto& names = session->moduleNames;
    // Names are kept upper-cased, each only once, in the order they were first added.
    if (std::find(names.begin(), names.end(), key) == names.end()) names.push_back(key);
}

// The names of a list text, split at commas, blanks and tabs.
std::vector<std::string> split_names(const char* text) {
    std::vector<std::string> names;
    KX_string rest;
    // Tokenizer is first called with the text, then with an empty text and the rest. The first
    // empty token ends the list, so a null or empty text gives no names, and "VDF, KXE2" gives
    // {"VDF", "KXE2"}.
    KX_string token = Tokenizer(KX_string::from(text != nullptr ? text : ""), kNameSeparators,
                                &rest);
    while (!token.empty()) {
        names.push_back(token.str());
        token = Tokenizer(KX_string(), kNameSeparators, &rest);
    }
    return names;
}

bool lists_module(const UpdateSession* session, const std::string& name) {
    const auto& names = session->moduleNames;
    // The match is exact, so callers pass an upper-cased name.
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Records the dependencies of every MODULE of a loaded info file.
int scan_modules(UpdateSession* session, const pugi::xml_document& document) {
    const pugi::xml_node root = document.document_element();
    // A missing root, or any MODULE without NAME, fails the whole scan. MODULEs before it may
    // already be recorded.
    if (!root) return UPDATE_ERR_XML_LOAD;
    for (pugi::xml_node module : root.children("MODULE")) {
        const pugi::xml_attribute name_attribute = module.attribute("NAME");
        if (!name_attribute) return UPDATE_ERR_XML_LOAD;
        const std::string name = upper(name_attribute.value());
        const pugi::xml_node depend = module.child("DEPEND");
        if (!depend) continue;
        const char* depend_value = depend.attribute("value").value();
        for (const std::string& dependency : split_names(depend_value)) {
            // dependMap maps each upper-cased dependency to the upper-cased name of the module
            // that depends on it, in add-or-update mode.
            const int added = UpdcomStringMapAddElement(
                &session->dependMap, KX_string::from(upper(dependency)), KX_string::from(name),
                UPDCOM_STRMAP_ADD_OR_UPDATE, 1);
            if (added != UPDATE_OK) return UPDATE_ERR_NO_MEMORY;
        }
        // When a module list exists, this module is on it, and `depend` is off, the module's
        // dependencies join the list. Later MODULEs of this file and later files then see them;
        // earlier MODULEs are not scanned again.
        if (!session->moduleNames.empty() && lists_module(session, name) &&
            !session->data().depend) {
            for (const std::string& dependency : split_names(depend_value)) {
                add_module_name(session, dependency);
            }
        }
    }
    return UPDATE_OK;
}

// One round of the info fetch on the file at hand: unpack, check, load, record.
int process_info_file(UpdateSession* session, const KX_string& path, const KX_string& local,
                      bool downloaded, std::unique_ptr<pugi::xml_document>* document) {
    // The local name without its extension is the name the unpacked file is checked, verified and
    // loaded under.
    KX_string unpacked = local;
    PathRemoveExt(&unpacked);
    // Each step runs only when every step before it passed, so the first failing code is the one
    // returned.
    int result = UpdateSessionUnpack(session, local);
    if (result == UPDATE_OK) {
        result = UpdcomCheckFileIntegrityLogged(session->log, unpacked.c_str(),
                                                UPDCOM_FILE_KIND_INFO);
    }
    // The signature is checked only when the caller's data asks for it.
    if (result == UPDATE_OK && session->callerData->signatureInfoCheck) {
        result = UpdateHelperCheckFileSignature(unpacked.c_str(), session->log);
    }
    if (result == UPDATE_OK) {
        result = UpdateHelperScewParserLoadXmlFile(unpacked.c_str(), session->log, document);
    }
    // Any scan failure, no-memory included, is logged as message 39 and reported as an XML load
    // error.
    if (result == UPDATE_OK && scan_modules(session, **document) != UPDATE_OK) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_XML_LOAD, 39);
        result = UPDATE_ERR_XML_LOAD;
    }
    if (result == UPDATE_OK) result = UpdateSessionCacheDump(session, unpacked);
    // An index file is kept in the install directory only once every check of it passed.
    if (result == UPDATE_OK && downloaded && session->data().copyIndexFiles) {
        // The copy takes the local file as fetched, not the unpacked one.
        result = UpdateCheckCopyIndexFile(session, path, local);
    }
    return result;
}

// Fetches and checks an info file, server after server, until one passes.
int fetch_info_file(UpdateSession* session, const KX_string& path, const KX_string& local_file,
                    bool fetched_before, std::unique_ptr<pugi::xml_document>* document,
                    KX_string* at_hand) {
    // An empty local_file means the file comes from a server. Otherwise the given file is
    // processed on every round.
    const bool remote = local_file.empty();
    for (;;) {
        KX_string local = local_file;
        int result = UPDATE_OK;
        if (remote) result = UpdateCheckFetch(session, path, UpdateIndexFileKind::info, &local);
        // at_hand receives the local name even when the fetch failed, so a caller can read that
        // file again later.
        if (at_hand != nullptr) *at_hand = local;
        if (result == UPDATE_OK) {
            result = process_info_file(session, path, local, remote || fetched_before, document);
        }
        // Success and cancellation end the loop, and a cache mismatch goes back to the caller,
        // which restarts the cache. Any other failure moves on to the next server, and the loop
        // ends with that choice's code once choosing fails.
        if (result == UPDATE_OK || result == UPDATE_ERR_CANCELLED ||
            result == UPDATE_ERR_CACHE_MISMATCH) {
            return result;
        }
        const int chosen =
            UpdateSessionChooseNextServer(session, &session->workServers,
                                          &session->workPeakServers, UpdateCheckServerOrder(session));
        if (chosen != UPDATE_OK) return chosen;
    }
}

// Merges the first MODULE of an included file into `target`: every FILE, and every other element
// the target does not have yet.
int merge_included(UpdateSession* session, const pugi::xml_document& included,
                   pugi::xml_node target) {
    // Only the first MODULE of the included file is merged. `target` is the MODULE of the index
    // tree that held the INCLUDE.
    const pugi::xml_node module = included.document_element().child("MODULE");
    if (!module) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INCLUDE_NO_MODULE, 43);
        return UPDATE_ERR_INCLUDE_NO_MODULE;
    }
    for (pugi::xml_node child : module.children()) {
        if (child.type() != pugi::node_element) continue;
        // FILE elements are always appended. Any other element is skipped when the target already
        // has one of that name, so the target's VERSION, for example, wins over the included one.
        if (std::string_view(child.name()) != "FILE" && target.child(child.name())) continue;
        const int inserted = UpdateCheckInsertElement(session, target, child);
        if (inserted != UPDATE_OK) return inserted;
    }
    return UPDATE_OK;
}

// `local_file`: the file at hand, not downloaded again (`fetched_before` when it came from a
// server earlier in this check). *at_hand (optional) receives the local path of the file read.
int info_fetch(UpdateSession* session, const KX_string& path, const KX_string& local_file,
               bool fetched_before, pugi::xml_node target, KX_string* at_hand = nullptr);

// Follows the first INCLUDE of the first MODULE that has one.
int follow_first_include(UpdateSession* session) {
    const pugi::xml_node root = session->indexTree->document_element();
    if (!root) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PRODUCT_INFO_TREE, 40);
        return UPDATE_ERR_PRODUCT_INFO_TREE;
    }
    for (pugi::xml_node module : root.children("MODULE")) {
        const pugi::xml_node include = module.child("INCLUDE");
        if (!include) continue;
        const std::string value = include.attribute("value").value();
        if (value.empty()) {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INCLUDE_VALUE, 41);
            return UPDATE_ERR_INCLUDE_VALUE;
        }
        // Only a trailing ".upd" names an included file; anything else is not one.
        constexpr std::string_view kIncludeSuffix = ".upd";
        // The value must be longer than ".upd", so ".upd" alone is refused. "defs.upd" with
        // infoExt ".info.gz" becomes "defs.info.gz".
        if (value.size() <= kIncludeSuffix.size() ||
            value.compare(value.size() - kIncludeSuffix.size(), kIncludeSuffix.size(),
                          kIncludeSuffix) != 0) {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INCLUDE_VALUE, 41);
            return UPDATE_ERR_INCLUDE_VALUE;
        }
        const KX_string name = KX_string::from(
            value.substr(0, value.size() - kIncludeSuffix.size()) + session->infoExt.str());
        // The check runs on the built name, before it is joined to the product-info directory.
        if (!UpdateCheckPathStaysInside(session, name, UPDATE_ERR_INCLUDE_VALUE)) {
            return UPDATE_ERR_INCLUDE_VALUE;
        }
        KX_string path;
        PathMergeSmart(&path, session->productInfoDir, name, KX_string(), KX_string(),
                       KX_string());
        // The INCLUDE is removed before the fetch. An INCLUDE of the included MODULE is then
        // copied in like any element the target lacks, and it is not followed in this call.
        module.remove_child(include);
        return info_fetch(session, path, KX_string(), false, module);
    }
    return UPDATE_OK;
}

int info_fetch(UpdateSession* session, const KX_string& path, const KX_string& local_file,
               bool fetched_before, pugi::xml_node target, KX_string* at_hand) {
    // With a target the fetched document is merged into it and then dropped. Without one it
    // replaces the session's index tree, and its first INCLUDE is followed.
    std::unique_ptr<pugi::xml_document> document;
    const int fetched =
        fetch_info_file(session, path, local_file, fetched_before, &document, at_hand);
    if (fetched != UPDATE_OK) return fetched;
    if (target) return merge_included(session, *document, target);
    session->indexTree = std::move(document);
    return follow_first_include(session);
}

// The archive and info extensions fixed by the product-info file's name.
int take_extensions(UpdateSession* session, const KX_string& name) {
    // "product.info.gz" and "x.gz" both give ".gz" and ".info.gz", and the ".lz" names work the
    // same way. Any other name is logged as message 188 and refused.
    if (PathCheckExt(name, ".info.gz") || PathCheckExt(name, ".gz")) {
        session->archiveExt = KX_string::from(".gz");
        session->infoExt = KX_string::from(".info.gz");
        return UPDATE_OK;
    }
    if (PathCheckExt(name, ".info.lz") || PathCheckExt(name, ".lz")) {
        session->archiveExt = KX_string::from(".lz");
        session->infoExt = KX_string::from(".info.lz");
        return UPDATE_OK;
    }
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PRODUCT_FILE, 188);
    return UPDATE_ERR_PRODUCT_FILE;
}

}  // namespace

int UpdateCheckProductInfoStep(UpdateSession* session) {
    const KX_string product_info = session->settings.text(&UpdateData::productInfoFile);
    // The product-info file's directory is kept as the base that included info files are joined
    // to.
    session->productInfoDir = product_info;
    PathRemoveLast(&session->productInfoDir, '/');
    // The update-modules list fills moduleNames before any info file is scanned, so scan_modules
    // can extend it.
    for (const std::string& name : split_names(session->data().updateModulesList)) {
        add_module_name(session, name);
    }

    const KX_string local = session->settings.text(&UpdateData::localProductInfoFile);
    // The extensions come from the local file's name when one is set, and from the server path
    // otherwise.
    const int named = take_extensions(session, local.empty() ? product_info : local);
    if (named != UPDATE_OK) return named;
    KX_string at_hand;
    int result = info_fetch(session, product_info, local, false, pugi::xml_node(), &at_hand);
    if (result == UPDATE_ERR_CACHE_MISMATCH) {
        // The cache does not fit the index: read the file at hand again without it.
        const int restarted = UpdateSessionRestartCache(session);
        if (restarted != UPDATE_OK) return restarted;
        // The second read uses the file the first round read. It counts as fetched before, and so
        // may be copied into installDir, only when it came from a server.
        result = info_fetch(session, product_info, at_hand, local.empty(), pugi::xml_node(),
                            nullptr);
    }
    return result;
}

int UpdateCheckInsertElement(UpdateSession* session, pugi::xml_node target,
                             pugi::xml_node source) {
    // The element is copied with its text and attributes. Then each child element that is DELTA or
    // has children of its own is copied recursively; other children are copied flat. An unnamed
    // child element fails with message 56.
    if (session == nullptr || !target || !source) return UPDATE_ERR_INVALID_ARGUMENT;
    pugi::xml_node copy;
    const int added = UpdateCheckInsertChildElement(session, target, source, &copy);
    if (added != UPDATE_OK) return added;
    for (pugi::xml_node child : source.children()) {
        if (child.type() != pugi::node_element) continue;
        if (*child.name() == '\0') {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSERT_CHILD, 56);
            return UPDATE_ERR_INSERT_CHILD;
        }
        const bool deep = std::string_view(child.name()) == "DELTA" || child.first_child();
        const int inserted = deep ? UpdateCheckInsertElement(session, copy, child)
                                  : UpdateCheckInsertChildElement(session, copy, child, nullptr);
        if (inserted != UPDATE_OK) return inserted;
    }
    return UPDATE_OK;
}

int UpdateCheckInsertChildElement(UpdateSession* session, pugi::xml_node target,
                                  pugi::xml_node source, pugi::xml_node* added) {
    if (session == nullptr || !target || !source) return UPDATE_ERR_INVALID_ARGUMENT;
    // *added is cleared first, so on any failure the caller sees a null node.
    if (added != nullptr) *added = pugi::xml_node();
    pugi::xml_node child;
    // An unnamed source, or a failed append, is logged as message 44.
    if (*source.name() != '\0') child = target.append_child(source.name());
    if (!child) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSERT_ELEMENT, 44);
        return UPDATE_ERR_INSERT_ELEMENT;
    }
    // child_value gives the text of the first text child only; it is appended as one pcdata node,
    // and none is added when it is empty.
    const char* text = source.child_value();
    if (*text != '\0') child.append_child(pugi::node_pcdata).set_value(text);
    for (pugi::xml_attribute attribute : source.attributes()) {
        const int inserted = UpdateCheckInsertAttribute(session, child, attribute);
        if (inserted != UPDATE_OK) return inserted;
    }
    if (added != nullptr) *added = child;
    return UPDATE_OK;
}

int UpdateCheckInsertAttribute(UpdateSession* session, pugi::xml_node element,
                               pugi::xml_attribute attribute) {
    if (session == nullptr || !element) return UPDATE_ERR_INVALID_ARGUMENT;
    // A null or unnamed attribute, or a failed set, is logged as message 45. The attribute is
    // appended, not merged with one of the same name.
    if (!attribute || *attribute.name() == '\0' ||
        !element.append_attribute(attribute.name()).set_value(attribute.value())) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSERT_ATTRIBUTE, 45);
        return UPDATE_ERR_INSERT_ATTRIBUTE;
    }
    return UPDATE_OK;
}
