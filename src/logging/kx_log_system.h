// Where log lines take the clock, the host names and the program name from. The defaults ask the
// system; tests install fixed values to get reproducible lines.
#pragma once

#include <ctime>
#include <functional>
#include <string>

struct KX_LogSystem {
    // Fills the local time; false when the clock cannot be read (time variables then add nothing).
    std::function<bool(std::tm*)> local_time;
    // The host name (HOST).
    std::function<std::string()> host_name;
    // The host name, resolved to the official name when it has no '.' (FULLHOST).
    std::function<std::string()> full_host_name;
    // The program's name or path as started (PROGRAM uses what follows the last '/').
    std::function<std::string()> program_name;
};

// The system's own sources.
KX_LogSystem KX_LogSystem_Default();
// Replaces the sources for the whole process (empty members keep the system's). Not thread-safe:
// call it before loggers are used.
void KX_LogSystem_Set(const KX_LogSystem& system);
// Restores the system's sources.
void KX_LogSystem_Reset();
// The sources in use.
const KX_LogSystem& KX_LogSystem_Get();
