// KX_SysLogDLogger: sends every line to the system log.
#pragma once

#include <memory>

#include "logging/kx_logger.h"

class KX_SysLogDLogger : public KX_Logger {
public:
    KX_SysLogDLogger() noexcept = default;
    ~KX_SysLogDLogger() override;

    // 22 for an empty line; otherwise syslog at the priority of the level.
    int DoLogString(int level, const KX_string& text) override;
};

int KX_SysLogDLogger_InitConstructor(KX_SysLogDLogger* logger);
int KX_SysLogDLogger_Constructor(std::unique_ptr<KX_SysLogDLogger>* out);
// Opens the system log (options LOG_CONS | LOG_PID) for the facility with the given name ("mail",
// "auth", ..., "local7", any case); unknown names select LOG_USER. Returns 0.
int KX_SysLogDLogger_SetLogFacility(KX_SysLogDLogger* logger, const char* name);

// The syslog priority of a logger level.
int KX_SysLogDLogger_Priority(int level);
// The syslog facility of a facility name (LOG_USER for unknown names).
int KX_SysLogDLogger_Facility(const char* name);
