// SkarpelData: the run context of one bundle build, and the process-wide pointer to it.
//
// One SkarpelData lives in the frame of the run for the whole run. It begins with the engine's
// settings record, which is handed to the engine as it is, followed by the tool's own fields.
#pragma once

#include <csignal>
#include <memory>

#include <pugixml.hpp>

#include "base/kx_cstring.h"
#include "base/kx_strarray.h"
#include "base/kx_string.h"
#include "common/update_records.h"
#include "tool/skarpel_progress.h"

// The tool's version text.
inline constexpr const char* SKARPEL_VERSION = "1.1.1.0";

// Values of SkarpelData::engineKind.
inline constexpr int SKARPEL_ENGINE_DEFAULT = 1;  // "nvdf"
inline constexpr int SKARPEL_ENGINE_NEXT = 2;     // "xvdf"

struct SkarpelData {
    UpdateData update{};  // the engine settings; must stay the first member
    KX_pool_ptr pool;
    KX_string logTemplate;
    KX_string logFile;
    KX_string stagingDirectory;  // the install directory until the staging directory is made
    KX_string tempDirectory;
    KX_string backupDirectory;
    KX_string cacheDirectory;
    KX_string productRootPath;
    KX_string infoFilePath;
    KX_string infoFileCopyName;
    KX_string infoFileCopyPath;
    KX_string infoFileTempPath;
    KX_string infoFileStagingPath;
    bool logAppend = false;
    bool logRotate = false;
    bool quiet = false;
    std::unique_ptr<pugi::xml_document> indexTree;
    KX_string programDir;
    KX_string programFullName;
    KX_string programArgs;       // each argument as: blank, quote, argument, quote
    KX_string programArgsMasked; // the same with passwords masked, for the log
    bool nothingDirty = true;
    KX_string masterIdxPath;
    KX_strarray_ptr updatedFiles;
    KX_strarray_ptr errorLogs;
    KX_string archivePath;
    bool showProgress = false;
    SkarpelProgressState progress;
    KX_string platform;
    int engineKind = SKARPEL_ENGINE_DEFAULT;
    int selfupdateResult = 0;  // the selfupdate process's result, when it ends the run
    // Directories this run made, so that it removes only what is its own.
    bool stagingDirectoryMade = false;
    bool backupDirectoryMade = false;  // the backup directory did not exist before the run
};

// The process-wide context: the run context of the current run and the interrupt flag that the
// SIGINT/SIGTERM handler sets.
struct SkarpelGlobalContext {
    volatile std::sig_atomic_t interrupted = 0;
    SkarpelData* context = nullptr;
};
extern SkarpelGlobalContext globalSkarpelCtx;

// Starts the base library and the engine, sets the engine defaults with the tool's overrides,
// initialises the tool fields and makes the program's directory the working directory. On
// failure one line has gone to standard error and the failing code is returned.
int SkarpelDataInit(SkarpelData* data, int* argc, const char* const** argv);
// Releases everything the run put into the record, then the engine and the base library. 0.
int SkarpelDataUninit(SkarpelData* data);
// programFullName, programDir, programArgs; makes programDir the working directory (5 when that
// fails).
int SkarpelGetProgramParameters(SkarpelData* data, int* argc, const char* const** argv);
