// The system-log logger.
#include "logging/kx_syslog_logger.h"

#include <strings.h>
#include <syslog.h>

#include <cerrno>
#include <iterator>
#include <new>

#include "base/kx_no_memory.h"

namespace {
// One name-to-facility pair of the lookup table.
struct FacilityName {
    const char* name;
    int facility;
};

// Searched front to back without regard to case by KX_SysLogDLogger_Facility; the names are
// distinct, so order does not change the result.
constexpr FacilityName kFacilities[] = {
    {"mail", LOG_MAIL},     {"auth", LOG_AUTH},     {"authpriv", LOG_AUTHPRIV},
    {"cron", LOG_CRON},     {"daemon", LOG_DAEMON}, {"ftp", LOG_FTP},
    {"kern", LOG_KERN},     {"lpr", LOG_LPR},       {"news", LOG_NEWS},
    {"syslog", LOG_SYSLOG}, {"user", LOG_USER},     {"uucp", LOG_UUCP},
    {"local0", LOG_LOCAL0}, {"local1", LOG_LOCAL1}, {"local2", LOG_LOCAL2},
    {"local3", LOG_LOCAL3}, {"local4", LOG_LOCAL4}, {"local5", LOG_LOCAL5},
    {"local6", LOG_LOCAL6}, {"local7", LOG_LOCAL7},
};
}  // namespace

KX_SysLogDLogger::~KX_SysLogDLogger() {
    stop_background_writer();
    // closelog closes the process-wide syslog connection, so it affects every other syslog user in
    // the process.
    closelog();
}

int KX_SysLogDLogger::DoLogString(int message_level, const KX_string& text) {
    if (text.empty()) return EINVAL;
    // The line goes in as the argument of "%s", so any '%' in it is printed literally rather than
    // read as a conversion.
    syslog(KX_SysLogDLogger_Priority(message_level), "%s", text.c_str());
    return 0;
}

int KX_SysLogDLogger_Priority(int level) {
    // Example: level 4 gives LOG_ALERT, 6 gives LOG_CRIT, and 7, 10 or any negative level fall to
    // LOG_EMERG.
    switch (level) {
        case 0:
        case 1: return LOG_DEBUG;
        case 2: return LOG_INFO;
        case 3: return LOG_WARNING;
        case 4: return LOG_ALERT;
        case 5: return LOG_ERR;
        case 6: return LOG_CRIT;
        default: return LOG_EMERG;
    }
}

int KX_SysLogDLogger_Facility(const char* name) {
    // Null and unknown names give LOG_USER; "LOCAL3" matches "local3".
    if (name == nullptr) return LOG_USER;
    for (const FacilityName& entry : kFacilities) {
        if (strcasecmp(entry.name, name) == 0) return entry.facility;
    }
    return LOG_USER;
}

int KX_SysLogDLogger_InitConstructor(KX_SysLogDLogger* logger) {
    return KX_Logger_InitConstructor(logger);
}

int KX_SysLogDLogger_Constructor(std::unique_ptr<KX_SysLogDLogger>* out) {
    if (out == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        *out = std::make_unique<KX_SysLogDLogger>();
        return 0;
    });
}

int KX_SysLogDLogger_SetLogFacility(KX_SysLogDLogger*, const char* name) {
    // The logger argument is unused; openlog sets process-wide state with a null ident, and 0 is
    // returned whatever happens.
    openlog(nullptr, LOG_CONS | LOG_PID, KX_SysLogDLogger_Facility(name));
    return 0;
}
