// The single transfer and its retry loop: every download of the engine (master index, product and
// info files, update files, the single-file entry points) goes through them.
#pragma once

#include "base/kx_string.h"

struct UpdateSession;

// How a transfer is made.
struct UpdateTransferRequest {
    KX_string remote;          // URL or absolute source path
    KX_string local;           // destination path
    bool handProgress = false;  // give the download manager the progress record (single-file entries)
    bool hostHeader = false;    // ask for the Host header of the chosen server
};

// One transfer: makes the destination's parent directory (520), records source and destination in
// the progress record, calls the file callback (522), downloads, counts the file and calls the done
// callback (522). The download manager's error is returned as it is.
int UpdateSessionSingleTransfer(UpdateSession* session, const UpdateTransferRequest& request);

// The single transfer with `retries` further attempts on the same server: returns at once on 0,
// 522 and 562; before each further attempt logs (error, code, message 108) and waits
// `retryTimeout` seconds. A negative `retries` counts as 0.
int UpdateSessionTransferWithRetries(UpdateSession* session, const UpdateTransferRequest& request);

// True for the codes that end a retry loop at once.
bool UpdateTransferIsFinal(int code);
