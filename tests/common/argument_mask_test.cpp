// Passwords in program arguments and command lines never reach a log line.
#include <gtest/gtest.h>

#include <string>

#include "common/argument_mask.h"

namespace {

struct MaskCase {
    const char* text;
    const char* masked;
};

class MaskArgumentTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskArgumentTest, MasksPasswords) {
    EXPECT_EQ(UpdcomUtilsMaskArgument(GetParam().text).str(), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, MaskArgumentTest,
    ::testing::Values(MaskCase{"--password=secret", "--password=****"},
                      MaskCase{"--PROXY-PASSWORD=a=b", "--PROXY-PASSWORD=****"},
                      MaskCase{"-share-userpass=x", "-share-userpass=****"},
                      MaskCase{"--proxy-userpass=", "--proxy-userpass=****"},
                      MaskCase{"--username=admin", "--username=admin"},
                      MaskCase{"--internet-srvs=http://u:pw@a/x,ftp://b/",
                               "--internet-srvs=http://u:****@a/x,ftp://b/"},
                      MaskCase{"http://u:pw@host/", "http://u:****@host/"},
                      MaskCase{"plain", "plain"}));

class MaskCommandLineTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskCommandLineTest, KeepsBlanksAndQuotes) {
    EXPECT_EQ(UpdcomUtilsMaskCommandLine(GetParam().text).str(), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MaskCommandLineTest,
    ::testing::Values(
        MaskCase{R"( "--password=se cret" "--install-dir=/opt/a b" --no-selfupdate)",
                 R"( "--password=****" "--install-dir=/opt/a b" --no-selfupdate)"},
        MaskCase{R"(--password="a b" next)", R"(--password=****" next)"},
        MaskCase{"--proxy-password=x\t--mirror", "--proxy-password=****\t--mirror"},
        MaskCase{R"("--password=unclosed)", "\"--password=****"},
        MaskCase{"", ""}));

}  // namespace
