// A small definitions-update plug-in "defupd.so" for the tests: it reads the create request's
// records, writes what it saw to its trace, and names in its update list every definition file
// that the target directory lacks.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "test_plugin_support.h"
#include "transfer/definition_records.h"

namespace {

// Holds what create found, and the caller holds it as request->context. list_get, LIST_RELEASE and
// DESTROY read it back, so it must outlive every list that is handed out.
struct Context {
    std::string target;
    std::vector<std::string> missing;   // file names the target directory lacks
    // Backing storage for the list that list_get hands out. Each node's name points at a string in
    // missing, which create fills and later commands never change.
    std::vector<DorAduateFileNameNode> nodes;
};

// Runs when the library is loaded, before any command. It creates the ".loaded" file that
// plugin_loaded in the fixture looks for.
__attribute__((constructor)) void on_load() { test_plugin::mark_loaded(); }

// Joins the list into name=value pairs, in list order, with commas between them. For example, a=1
// then b=2 gives "a=1,b=2", and a null list gives an empty string.
std::string describe(const VdfAttributeNode* attributes) {
    std::string text;
    for (const VdfAttributeNode* a = attributes; a != nullptr; a = a->next) {
        text += std::string(text.empty() ? "" : ",") + a->name + "=" + a->value;
    }
    return text;
}

// Builds one trace line for a definition file: its name, three four-part versions and the date.
// The date fields are printed without zero padding, so month 3 appears as "3".
std::string describe(const DorAduateFileNode& file) {
    const VdfDateTime& d = file.VdfDate;
    return std::string(file.fileName) + " version=" + test_plugin::version_text(file.VdfVersion.part) +
           " engine=" + test_plugin::version_text(file.ReqMinEngine.part) +
           " link=" + test_plugin::version_text(file.ReqLinkVdf.part) + " date=" +
           std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day) +
           "_" + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
           std::to_string(d.second) + " attrs=" + describe(file.attributes);
}

// Returns EINVAL, with request->context left unset, unless both guard words match and a target
// directory is given. Otherwise it traces the request and records each listed file that has no
// entry under the target.
int create(DorAduateCreateRequest* request) {
    if (request->word0 != DOR_ADUATE_REQUEST_WORD || request->word1 != DOR_ADUATE_REQUEST_WORD ||
        request->targetDirectory == nullptr) {
        return EINVAL;
    }
    auto context = std::make_unique<Context>();
    context->target = request->targetDirectory;
    test_plugin::trace("create target=" + context->target + " init=" + describe(request->attributes));
    for (const DorAduateFileNode* file = request->files; file != nullptr; file = file->next) {
        test_plugin::trace("file " + describe(*file));
        struct stat status {};
        const std::string installed = context->target + "/" + file->fileName;
        // Any stat failure counts as missing, not only ENOENT. The names keep the order of the
        // request's list.
        if (stat(installed.c_str(), &status) != 0) context->missing.push_back(file->fileName);
    }
    // strncpy writes exactly DOR_ADUATE_INFORMATION_SIZE - 1 bytes and pads the rest with zeros.
    // The buffer's last byte is not touched by this copy.
    std::strncpy(reinterpret_cast<char*>(request->information), "defupd test plug-in",
                 DOR_ADUATE_INFORMATION_SIZE - 1);
    // Ownership passes to the caller here. DESTROY takes the pointer back into a unique_ptr to
    // free it.
    request->context = context.release();
    return 0;
}

// Requires a context from create and flags equal to 1, or it returns EINVAL. Each call rebuilds
// nodes from scratch, which replaces the nodes of any list handed out before.
int list_get(DorAduateUpdateListRequest* request) {
    auto* context = static_cast<Context*>(request->context);
    if (context == nullptr || request->flags != 1) return EINVAL;
    context->nodes.assign(context->missing.size(), DorAduateFileNameNode{});
    DorAduateFileNameNode* head = nullptr;
    // Builds the list from back to front, so each node can point at the one already built after
    // it. With missing {a, b}, node 1 gets a null next, node 0 points at node 1, and head ends at
    // node 0, keeping create's order. When nothing is missing, head stays null.
    for (size_t i = context->missing.size(); i-- > 0;) {
        context->nodes[i] = {context->missing[i].c_str(), head};
        head = &context->nodes[i];
    }
    request->files = head;
    test_plugin::trace("list " + std::to_string(context->missing.size()));
    return 0;
}

}  // namespace

// The last two parameters are unused. A failure listed in the ".fail" file is traced and then
// returned at once, except for DESTROY and LIST_RELEASE, which still do their work and return it
// afterwards.
extern "C" __attribute__((visibility("default"))) int defupd_proc(uint32_t command, void* request,
                                                                  uint32_t, void*) {
    // Told failures of the commands that free something come after the freeing, so that a
    // failing release leaks nothing.
    const int told = test_plugin::failure_for(command);
    if (told != 0) test_plugin::trace("fail " + std::to_string(command));
    if (told != 0 && command != DOR_ADUATE_CMD_DESTROY && command != DOR_ADUATE_CMD_LIST_RELEASE) {
        return told;
    }
    switch (command) {
        case DOR_ADUATE_CMD_CREATE:
            return create(static_cast<DorAduateCreateRequest*>(request));
        case DOR_ADUATE_CMD_DESTROY: {
            // For DESTROY the request is the address of the context pointer itself, not a request
            // struct. The unique_ptr frees the context when the block ends, even when told is
            // nonzero.
            std::unique_ptr<Context> context(*static_cast<Context**>(request));
            test_plugin::trace("destroy");
            return told;
        }
        case DOR_ADUATE_CMD_LIST_GET:
            return list_get(static_cast<DorAduateUpdateListRequest*>(request));
        case DOR_ADUATE_CMD_LIST_RELEASE: {
            auto* list = static_cast<DorAduateUpdateListRequest*>(request);
            // Only the nodes are cleared and missing is kept, so a later LIST_GET builds the same
            // list again.
            static_cast<Context*>(list->context)->nodes.clear();
            list->files = nullptr;
            test_plugin::trace("release");
            return told;
        }
        case DOR_ADUATE_CMD_INFO_GET:
            // The caller's text goes into the trace, and the answer is 0 because told failures
            // have already returned above.
            test_plugin::trace(std::string("info ") + static_cast<DorAduateInfoRequest*>(request)->text);
            return 0;
        default:
            return EINVAL;
    }
}
