// The download manager: fetches one file at a time from an update source into a local file.
//
// A source is a network URL that begins, in exactly this case, with "https://", "http://" or
// "ftp://" (carried by libcurl), or an absolute path in the local file system (an update server
// that is a mounted or local directory). The front makes the back end of each kind at the first
// download of that kind and keeps it for its whole life, so one server list may mix both kinds.
// The network back end keeps one libcurl easy handle, so connections to a server are reused
// between downloads.
//
// Every function returns 0 or an engine code (common/update_codes.h); every failure is first sent
// to the log callback at the error level, with the settings' logContext as its context. Texts in
// logged messages never show the password of a URL.
#pragma once

#include <cstdint>

#include "base/kx_string.h"
#include "common/update_records.h"

// What a download manager asks of the one that drives it (the update session implements it). It
// is handed to the manager as the chunk user data and given back to the chunk callback.
class UpdateDownloadClient {
  public:
    // The Host-header text of the server being downloaded from: its name (an IPv6 literal in
    // square brackets), followed by ":" and the port when the server names one; empty when the
    // download needs no Host header of its own.
    virtual KX_string HostHeaderText() const = 0;

  protected:
    UpdateDownloadClient() = default;
    UpdateDownloadClient(const UpdateDownloadClient&) = default;
    UpdateDownloadClient& operator=(const UpdateDownloadClient&) = default;
    ~UpdateDownloadClient() = default;
};

// Called after each block stored (the network back end) or read (the local back end) with its
// size and the manager's client (which may be null); a non-zero answer cancels the download (522).
using UpdateDownloadChunkCallback = int (*)(uint32_t bytes, UpdateDownloadClient* client);

// Flag bit of UpdateDownloadManagerDownload: send "Host: " + the client's HostHeaderText() (network
// back end only, and only when the client gives a non-empty text).
inline constexpr uint32_t UPDATE_DOWNLOAD_HOST_HEADER = 0x1;

struct UpdateDownloadManager;
struct UpdateDownloadManagerCurl;
struct UpdateDownloadManagerFile;

// ---------------------------------------------------------------------------------------------
// Front.

// Creates a manager without a back end in *out. `settings` is read at every download and must
// outlive the manager; `log` and `chunk` may be null, `client` too. 556 when `out` or `settings` is
// null or the settings' downloadBufferSize is 0 or less; 557 without memory.
int UpdateDownloadManagerInit(UpdateDownloadManager** out, const UpdateData* settings,
                              UpdateLogCallback log, UpdateDownloadChunkCallback chunk,
                              UpdateDownloadClient* client);

// Downloads `source` into `destination` (created or truncated, permissions 0600 when it is new).
// `progress`, when given, receives the "Content-Length:" of the answer in fileSize and totalBytes,
// and filesTotal becomes 1. `flags`: UPDATE_DOWNLOAD_HOST_HEADER; other bits are ignored.
//
// `connect_address`, when not empty, is the numeric address (IPv4, or IPv6 without brackets) that
// server selection chose for the URL's host: the connection goes there, while the URL keeps the
// server's name, so that the Host header, TLS's server name and the certificate check all use the
// name. The local back end ignores `progress`, `flags` and `connect_address`.
//
// 556 for a null manager or a null or empty text; 513 (message 22) for a source that is neither a
// network URL nor an absolute path; else the back end's result. A failed download leaves the
// destination as far as it was written; removing it is the caller's business.
int UpdateDownloadManagerDownload(UpdateDownloadManager* manager, const KX_string& source,
                                  const KX_string& destination, UpdateDownloadProgress* progress,
                                  uint32_t flags,
                                  const KX_string& connect_address = KX_EMPTY_STRING);

// Releases the manager and its back end and sets *manager to null. 556 for a null reference or
// manager.
int UpdateDownloadManagerUninit(UpdateDownloadManager** manager);

// ---------------------------------------------------------------------------------------------
// Back ends. The front uses them; they are public so that each can also be driven alone. Init and
// Uninit follow the front's rules; Download takes the front's arguments after the handle and
// checks them the same way (556).

// Network back end (HTTP, HTTPS, FTP over libcurl). The process must have run
// curl_global_init(CURL_GLOBAL_ALL) first. 509 when the easy handle or one of its options cannot
// be set. Results of a download: 510 network failure (HTTP status of 300 or more, name not
// resolved, destination not writable, ...), 562 server not reached (refused, timed out, nothing
// received), 522 cancelled by the chunk callback, 557 without memory.
int UpdateDownloadManagerCurlInit(UpdateDownloadManagerCurl** out, const UpdateData* settings,
                                  UpdateLogCallback log, UpdateDownloadChunkCallback chunk,
                                  UpdateDownloadClient* client);
int UpdateDownloadManagerCurlDownload(UpdateDownloadManagerCurl* manager, const KX_string& source,
                                      const KX_string& destination,
                                      UpdateDownloadProgress* progress, uint32_t flags,
                                      const KX_string& connect_address = KX_EMPTY_STRING);
int UpdateDownloadManagerCurlUninit(UpdateDownloadManagerCurl** manager);

// Local-file back end (copies an absolute path). Results of a download: 511 (open, read, write, or
// a destination that is the source file itself), 522 cancelled, 557 without memory.
int UpdateDownloadManagerFileInit(UpdateDownloadManagerFile** out, const UpdateData* settings,
                                  UpdateLogCallback log, UpdateDownloadChunkCallback chunk,
                                  UpdateDownloadClient* client);
int UpdateDownloadManagerFileDownload(UpdateDownloadManagerFile* manager, const KX_string& source,
                                      const KX_string& destination,
                                      UpdateDownloadProgress* progress, uint32_t flags);
int UpdateDownloadManagerFileUninit(UpdateDownloadManagerFile** manager);
