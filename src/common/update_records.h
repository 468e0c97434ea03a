// The plain records of the update engine's interface: the settings record UpdateData, the
// download progress record, the callback types and the callbacks record, with their constants.
//
// They live below the transfer layer so that the download, archive, patch and cache managers can
// read the settings and report through the caller's callbacks without including the engine;
// engine/update.h includes this header and adds the public operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include <pugixml.hpp>

#include "common/string_map.h"
#include "common/update_codes.h"

// The engine's version text.
inline constexpr const char* UPDATE_VERSION = "2.1.1.12";

// Bit 0 of UpdateData::flags: the record owns its texts and pair blocks.
inline constexpr uint32_t UPDATE_DATA_OWNS_STRINGS = 0x1;

// Values of UpdateData::authType.
inline constexpr int UPDATE_AUTH_BASIC = 1;
inline constexpr int UPDATE_AUTH_DIGEST = 2;
inline constexpr int UPDATE_AUTH_NTLM = 4;
inline constexpr int UPDATE_AUTH_ANY = 8;

// Values of UpdateData::internetProtocol.
inline constexpr int UPDATE_PROTOCOL_AUTO = 0;
inline constexpr int UPDATE_PROTOCOL_IPV4 = 1;
inline constexpr int UPDATE_PROTOCOL_IPV6 = 2;

// Values of the server orders: how the next server is taken from a list.
inline constexpr int UPDATE_SERVER_ORDER_FIRST = 0;
inline constexpr int UPDATE_SERVER_ORDER_LAST = 1;
inline constexpr int UPDATE_SERVER_ORDER_RANDOM = 2;

// The settings record. The caller owns it; UpdateDataInit fills the defaults, the option layer
// (update_parser.h) or the caller sets fields, and UpdateDataUninit frees its texts. A session
// keeps its own copy. Texts are null when unset.
struct UpdateData {
    uint32_t flags;                           // UPDATE_DATA_OWNS_STRINGS
    UpdateNameValuePair* variables;           // user variables for %NAME% expansion
    UpdateNameValuePair* moduleInstallPaths;  // install directory per module name
    char* userAgent;
    char* shareUsername;
    char* sharePassword;
    bool useSystemProxy;
    char* proxyHost;
    int32_t proxyPort;
    char* proxyUsername;
    char* proxyPassword;
    int32_t retries;            // further attempts of one transfer on the same server
    int32_t retryTimeout;       // seconds before each further attempt
    int32_t connectTimeout;     // seconds
    int32_t receiveTimeout;     // seconds
    int32_t extProgramTimeout;  // seconds an external program may run
    int32_t downloadBufferSize; // bytes
    char* installDir;           // directory that is updated (mirror mode: the mirror root)
    char* pretestInstallDir;
    char* backupDir;
    char* tempDir;              // download directory
    char* cacheDir;             // directory of the index cache
    bool installMode;           // 1: update an installation; 0: mirror the server's layout
    bool markDirtyFiles;
    bool isDirtyDefault;
    bool intranet;
    char* masterFile;
    char* localMasterFile;
    bool skipMasterFile;
    char* peakHandlingServers;
    int32_t ipv4PeakServerLimit;
    int32_t ipv6PeakServerLimit;
    char* internetServers;      // items separated by ","
    int32_t internetServerOrder;
    char* productFile;
    bool ignoreServersList;
    char* productInfoFile;
    char* localProductInfoFile;
    char* productRoot;
    char* intranetServers;
    int32_t intranetServerOrder;
    bool checkIfUpdateAvailable;
    bool copyIndexFiles;
    bool processIdxFiles;
    bool tempFileNames;
    bool checkExistingFiles;
    int32_t reservedInt;
    int32_t internetProtocol;   // UPDATE_PROTOCOL_*
    bool forceUpdate;
    bool signatureCheck;
    bool signatureInfoCheck;
    bool deltaUpdate;
    bool versionCheck;
    int32_t authType;           // UPDATE_AUTH_* bits
    bool resolveServerAddresses;
    char* programName;          // full path of the running program
    char* commandLine;          // the program's arguments, each as: blank, quote, argument, quote
    bool skipSelfupdate;
    bool depend;
    char* updateModulesList;
    char* selfupdateSettingsFile;
    bool dnsResolve;
    void* messageResource;      // message-resource handle for the engine's own texts
    void* logContext;           // handed to the log and download callbacks with every call
    // The selfupdate module's files are installed like any module's and no selfupdate process
    // is started (a bundle run must carry the updater's files, not run them). Default: off.
    bool installSelfupdateAsModule;
};

// The progress of a download run, handed to the file, chunk and done callbacks.
struct UpdateDownloadProgress {
    char* source;             // remote URL, password masked, or absolute path of the current file
    char* destination;        // local path being written
    uint32_t chunkBytes;      // size of the last block received
    uint32_t fileBytes;       // bytes of the current file received so far
    uint32_t fileSize;        // size of the current file
    uint32_t totalBytesDone;  // bytes received in this run
    uint32_t totalBytes;      // bytes to download in this run
    uint32_t filesDone;
    uint32_t filesTotal;
    pugi::xml_node element;   // the index element of the current file ("genericE" outside an index)
    char* rootPath;           // the settings' productRoot once an index has been read
    uint8_t present;          // 1 while the file is taken from a complete local copy
};

// The log callback: (level, engine code, message identifier, log context, null-terminated
// arguments valid during the call). Levels: 1 debug, 2 info, 3 warning, 4 error.
using UpdateLogCallback = int (*)(int level, int code, int message_id, void* log_context,
                                  const char* const* args);
// Called with each chosen server base; non-zero cancels (522); setting *skip discards the server.
using UpdateServerCallback = int (*)(const char* server_base, uint8_t* skip);
// Before each file, after each block, after each completed file; non-zero cancels (522).
using UpdateProgressCallback = int (*)(UpdateDownloadProgress* progress, void* log_context);
// Output of external programs: kind 0 standard output, 1 standard error, 2 the same block with
// CR LF turned into LF.
using UpdateOutputCallback = int (*)(const char* text, int kind, void* log_context);

// The caller's callbacks; all optional but the log callback.
struct UpdateCallbacks {
    UpdateLogCallback log;
    UpdateServerCallback server;
    UpdateProgressCallback file;
    UpdateProgressCallback chunk;
    UpdateProgressCallback done;
    UpdateOutputCallback output;
};
