// The selfupdate: the index updates the running program itself.
#pragma once

struct UpdateSession;

// Starts the new program of the selfupdate module `module` with the selfupdate settings file;
// 571 when it runs (the caller must end), otherwise an engine code.
int UpdateProcessSelfupdate(UpdateSession* session, const char* module);
