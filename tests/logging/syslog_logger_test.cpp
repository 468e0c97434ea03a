#include "logging/kx_syslog_logger.h"

#include <gtest/gtest.h>
#include <syslog.h>

namespace {

TEST(SysLogDLogger, LevelsMapToPriorities) {
    const std::pair<int, int> cases[] = {
        {0, LOG_DEBUG}, {1, LOG_DEBUG}, {2, LOG_INFO},  {3, LOG_WARNING},
        {4, LOG_ALERT}, {5, LOG_ERR},   {6, LOG_CRIT},  {7, LOG_EMERG}, {-1, LOG_EMERG},
    };
    for (const auto& [level, priority] : cases) EXPECT_EQ(KX_SysLogDLogger_Priority(level), priority);
}

TEST(SysLogDLogger, FacilityNamesIgnoreCase) {
    const std::pair<const char*, int> cases[] = {
        {"mail", LOG_MAIL},     {"AUTH", LOG_AUTH},     {"authpriv", LOG_AUTHPRIV},
        {"Cron", LOG_CRON},     {"daemon", LOG_DAEMON}, {"ftp", LOG_FTP},
        {"kern", LOG_KERN},     {"lpr", LOG_LPR},       {"news", LOG_NEWS},
        {"syslog", LOG_SYSLOG}, {"user", LOG_USER},     {"uucp", LOG_UUCP},
        {"local0", LOG_LOCAL0}, {"LOCAL7", LOG_LOCAL7}, {"local8", LOG_USER},
        {"", LOG_USER},         {nullptr, LOG_USER},
    };
    for (const auto& [name, facility] : cases) {
        EXPECT_EQ(KX_SysLogDLogger_Facility(name), facility) << (name ? name : "(null)");
    }
}

TEST(SysLogDLogger, RefusesAnEmptyMessage) {
    // What reaches the system log cannot be read back here (syslog reports nothing, and /dev/log
    // belongs to the system); a refused message is what the logger itself decides.
    std::unique_ptr<KX_SysLogDLogger> logger;
    ASSERT_EQ(KX_SysLogDLogger_Constructor(&logger), 0);
    EXPECT_EQ(logger->DoLogString(2, KX_string{}), 22);
}

}  // namespace
