// A small scan-engine core "zucore.so" for the tests: command 1 checks the engine-core request,
// hands out a handle and records the merge in its trace; command 6 releases the handle.
#include <cerrno>
#include <memory>
#include <string>

#include "test_plugin_support.h"
#include "transfer/definition_records.h"

namespace {

struct Core {
    std::string definitions;
};

__attribute__((constructor)) void on_load() { test_plugin::mark_loaded(); }

int open_core(const DorAduateEngineRequest* request, void** handle) {
    if (request == nullptr || handle == nullptr || request->word0 != DOR_ADUATE_REQUEST_WORD ||
        request->word1 != DOR_ADUATE_REQUEST_WORD || request->engineDirectory == nullptr ||
        request->definitionsDirectory == nullptr || request->settingsFile == nullptr) {
        return EINVAL;
    }
    auto core = std::make_unique<Core>();
    core->definitions = request->definitionsDirectory;
    test_plugin::trace(std::string("merge engine=") + request->engineDirectory +
                       " definitions=" + request->definitionsDirectory +
                       " settings=" + request->settingsFile + " flags=" +
                       std::to_string(request->flags));
    *handle = core.release();
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int kxe_proc(uint32_t command, void* request,
                                                               uint32_t, void** handle) {
    switch (command) {
        case DOR_ADUATE_KXE_CMD_OPEN: {
            const int opened = open_core(static_cast<const DorAduateEngineRequest*>(request), handle);
            // A told failure comes after the handle was handed out, as a real core's may.
            if (const int error = test_plugin::failure_for(command); opened == 0 && error != 0) {
                test_plugin::trace("fail 1");
                return error;
            }
            return opened;
        }
        case DOR_ADUATE_KXE_CMD_CLOSE: {
            if (handle == nullptr || *handle == nullptr) return EINVAL;
            std::unique_ptr<Core> core(static_cast<Core*>(*handle));
            *handle = nullptr;
            test_plugin::trace("close");
            return test_plugin::failure_for(command);
        }
        default:
            return EINVAL;
    }
}
