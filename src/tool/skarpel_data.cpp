// The run context: start-up and release.
#include "tool/skarpel_data.h"

#include <unistd.h>

#include <cstdio>

#include "base/kx_init.h"
#include "base/kx_no_memory.h"
#include "common/path_util.h"
#include "common/program_location.h"
#include "engine/update.h"
#include "tool/skarpel_options.h"

// The single process-wide context read by the callbacks and the signal handler.
SkarpelGlobalContext globalSkarpelCtx;

namespace {

// 12 reports memory failures, 5 a program directory that cannot be made the working directory.
constexpr int kNoMemory = 12;
constexpr int kNoWorkingDirectory = 5;

// Writes the line to standard error and hands back the code, so each failure is one return
// statement.
int fail_with(const char* line, int code) {
    std::fputs(line, stderr);
    return code;
}

// The tool builds bundles, not installations: the engine's own marking is off (the tool marks
// the index itself), index files are copied into the bundle, nothing is retried unless asked, and
// the selfupdate module's files go into the bundle instead of being run.
void override_engine_defaults(UpdateData* update) {
    update->markDirtyFiles = false;
    update->isDirtyDefault = false;
    update->processIdxFiles = false;
    update->copyIndexFiles = true;
    update->skipMasterFile = true;
    update->checkIfUpdateAvailable = false;
    update->reservedInt = 1;
    update->signatureCheck = true;
    update->deltaUpdate = true;
    update->retries = 0;
    update->skipSelfupdate = false;
    update->installSelfupdateAsModule = true;  // no program from a server runs here
}

int init_tool_fields(SkarpelData* data) {
    KX_pool* pool = nullptr;
    // The pool is made first; a failure here returns before any other tool field is touched.
    if (KX_pool_create(&pool) != 0) return fail_with("Not enough memory\n", kNoMemory);
    data->pool.reset(pool);
    data->nothingDirty = true;
    data->showProgress = false;
    data->engineKind = SKARPEL_ENGINE_DEFAULT;
    // A null array means the allocation failed.
    data->updatedFiles.reset(KX_strarray_make(0));
    if (data->updatedFiles == nullptr) {
        return fail_with("Can not init updated files array\n", kNoMemory);
    }
    data->errorLogs.reset(KX_strarray_make(0));
    if (data->errorLogs == nullptr) return fail_with("Can not init error logs array\n", kNoMemory);
    return SkarpelCallbacksInitProgress(&data->progress);
}

// Blank, quote, the argument, quote.
bool append_quoted(KX_string* line, const KX_string& argument) {
    // Stops at the first failed append; the argument a b becomes ` "a b"`.
    return KX_string_append_cstr(line, " \"") && KX_string_append(line, argument) &&
           KX_string_append_cstr(line, "\"");
}

}  // namespace

int SkarpelDataInit(SkarpelData* data, int* argc, const char* const** argv) {
    // The base library, then the engine, then the engine defaults; the tool's overrides come after
    // UpdateDataInit so they replace its defaults.
    int result = KX_app_initialize(KX_INIT_LOGGING, argc, argv, nullptr);
    if (result != 0) return fail_with("Can not init application\n", result);
    result = UpdateInit();
    if (result != 0) return fail_with("Can not init update library\n", result);
    result = UpdateDataInit(&data->update);
    if (result != 0) return fail_with("Can not set default update data\n", result);
    data->update.flags |= UPDATE_DATA_OWNS_STRINGS;
    override_engine_defaults(&data->update);

    result = KX_guard_no_memory(kNoMemory, [&] { return init_tool_fields(data); });
    // Failures after the settings record was set up release that record before returning.
    if (result != 0) {
        UpdateDataUninit(&data->update);
        return fail_with("Can not init skarpel ctx\n", result);
    }
    result = SkarpelGetProgramParameters(data, argc, argv);
    if (result != 0) {
        UpdateDataUninit(&data->update);
        return fail_with("Can not get program parameters\n", result);
    }
    return 0;
}

int SkarpelGetProgramParameters(SkarpelData* data, int* argc, const char* const** argv) {
    // 22 for a missing or empty argument vector and for a program name that cannot be resolved.
    if (argc == nullptr || argv == nullptr || *argv == nullptr || *argc < 1) return 22;
    const char* const* args = *argv;
    data->programFullName = UpdcomUtilsGetFullProgramName(args[0]);
    if (data->programFullName.empty()) return 22;
    data->programDir = data->programFullName;
    // The directory is the full name with its last component removed: "/opt/sk/skarpel" gives
    // "/opt/sk".
    const int result = PathRemoveLast(&data->programDir, '/');
    if (result != 0) return result;
    // Relative paths of the run resolve from the program's directory from here on.
    if (::chdir(data->programDir.c_str()) != 0) return kNoWorkingDirectory;
    KX_string arguments;
    KX_string masked;
    // Arguments start at index 1, so the program name is left out; the masked copy is built
    // alongside for the log.
    for (int i = 1; i < *argc; ++i) {
        if (!append_quoted(&arguments, KX_string::from(args[i])) ||
            !append_quoted(&masked, SkarpelMaskArgument(args[i]))) {
            return kNoMemory;
        }
    }
    // Both fields are assigned only after every argument was appended, so a failure leaves them
    // unchanged.
    data->programArgs = arguments;
    data->programArgsMasked = masked;
    return 0;
}

int SkarpelDataUninit(SkarpelData* data) {
    // The engine record first, the tool's fields next, the pool last, then the engine and, if
    // started, the base library.
    UpdateDataUninit(&data->update);
    data->indexTree.reset();
    data->updatedFiles.reset();
    data->errorLogs.reset();
    SkarpelCallbacksUninitProgress(&data->progress);
    data->pool.reset();
    UpdateUninit();
    if (KX_is_inited()) KX_terminate();
    return 0;
}
