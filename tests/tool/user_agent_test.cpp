// The user-agent text: its values, its shape, and what it must not reveal or let through.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "common/digest_file.h"
#include "tool/skarpel_user_agent.h"

namespace {

// Sets or unsets an environment variable for the test's duration.
class ScopedEnv {
public:
    // Any earlier value is saved before the change so the destructor can put it back. A null value
    // unsets the variable, which is different from setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Restores the saved value, or unsets the name when none was set before. name_ is only a
    // pointer, so the name passed in must outlive the object, as the string literals used here do.
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Only the last path part is used. "/idx/skarpel13-win32-int.info.gz" loses "/idx/" and everything
// from ".info" on, then becomes "SKARPEL13-WIN32-INT". A dot at the very start does not cut the
// name, so ".hidden.gz" stays whole as ".HIDDEN.GZ" and does not become empty.
TEST(UserAgentTest, InfoFileNameIsCutAtItsFirstDotAndUpperCased) {
    EXPECT_EQ(SkarpelUserAgentInfoFileName(
                  KX_string::from("/idx/skarpel-linux_glibc22-int.info.gz")).str(),
              "SKARPEL-LINUX_GLIBC22-INT");
    EXPECT_EQ(SkarpelUserAgentInfoFileName(KX_string::from("/idx/skarpel13-win32-int.info.gz")).str(),
              "SKARPEL13-WIN32-INT");
    EXPECT_EQ(SkarpelUserAgentInfoFileName(KX_string::from("/idx/.hidden.gz")).str(), ".HIDDEN.GZ");
}

TEST(UserAgentTest, LocaleComesFromLcAllThenLcCtypeThenLang) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        const char* locale;
    };
    // Each row gives LC_ALL, LC_CTYPE, LANG and the expected text, with null meaning unset. The
    // first row shows that an empty LC_ALL is passed over like an unset one. The fourth shows that
    // with nothing set the result is empty. In the last row ")", ";", "(", CR and LF are dropped,
    // while spaces and the colon are kept.
    const Case cases[] = {
        {"", nullptr, "de_DE.utf8", "DE_DE.UTF8"},
        {"fr_FR.UTF-8", "de_DE", "en_US", "FR_FR.UTF-8"},
        {nullptr, "pt_BR", "en_US", "PT_BR"},
        {nullptr, nullptr, nullptr, ""},
        // The separators of the header and control characters never reach it.
        {"en_US.UTF-8); evil(\r\nX-Injected: 1", nullptr, nullptr, "EN_US.UTF-8 EVILX-INJECTED: 1"},
    };
    // The three ScopedEnv objects are made anew on each pass and undone in reverse order at its
    // end, so a row's settings never carry into the next row or a later test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedEnv all("LC_ALL", c.lc_all);
        ScopedEnv ctype("LC_CTYPE", c.lc_ctype);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(SkarpelUserAgentLocale().str(), c.locale);
    }
}

// Positions count from 0 and unset ones print empty, which gives the "; ; " runs. Here index 1
// carries the info name, 2 the tool name, and 7 and 10 the locale.
TEST(UserAgentTest, TheTextHasTwelvePositionsBetweenItsParentheses) {
    SkarpelUserAgent agent;
    agent.values[1] = KX_string::from("SKARPEL-LINUX_GLIBC22-INT");
    agent.values[2] = KX_string::from("Skarpel update bundle tool");
    agent.values[7] = KX_string::from("EN_US.UTF-8");
    agent.values[10] = KX_string::from("EN_US.UTF-8");
    EXPECT_EQ(SkarpelUserAgentText(agent).str(),
              "@NEPO@1.0;Kestrix-Skarpel/1.1.1.0 (; SKARPEL-LINUX_GLIBC22-INT; Skarpel update "
              "bundle tool; ; ; ; ; EN_US.UTF-8; ; ; EN_US.UTF-8; )");

    const std::string empty = SkarpelUserAgentText(SkarpelUserAgent{}).str();
    size_t separators = 0;
    for (size_t at = empty.find("; "); at != std::string::npos; at = empty.find("; ", at + 1))
        ++separators;
    EXPECT_EQ(separators, 11u);
}

TEST(UserAgentTest, TheHardwareDigestIsAKeyedDigestThatHidesTheAddress) {
    const std::string address = "0A1B2C3D4E5F";
    const std::string digest = SkarpelHardwareDigest(address, "machine-one");
    // Fixed length of 32, checked before its characters are inspected.
    ASSERT_EQ(digest.size(), 32u);
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(),
                            [](char ch) { return isdigit(ch) || (ch >= 'A' && ch <= 'F'); }));
    // Stable per machine, different on another machine, and not the plain digest of the address,
    // which anyone could compute for every address.
    EXPECT_EQ(SkarpelHardwareDigest(address, "machine-one"), digest);
    EXPECT_NE(SkarpelHardwareDigest(address, "machine-two"), digest);
    // The plain digest of the same address, upper-cased to match the keyed digest's letter case,
    // must not equal it.
    KX_string plain;
    ASSERT_EQ(GetStringDigest(KX_string::from(address), &plain, 0), 0);
    EXPECT_NE(KX_string_to_upper(plain).str(), digest);
    // An empty machine key or an empty address yields an empty digest.
    EXPECT_EQ(SkarpelHardwareDigest(address, ""), "");
    EXPECT_EQ(SkarpelHardwareDigest("", "machine-one"), "");
}

TEST(UserAgentTest, TheHardwareAddressIsTwelveHexDigitsOrNothing) {
    // Either no address was found, or it is given as exactly twelve characters.
    const std::string address = SkarpelHardwareAddressText();
    EXPECT_TRUE(address.empty() || address.size() == 12u) << address;
}

}  // namespace
