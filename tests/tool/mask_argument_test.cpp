// Arguments as they are logged: no password in the clear.
#include <gtest/gtest.h>

#include "tool/skarpel_options.h"

namespace {

TEST(MaskArgumentTest, PasswordsAndUrlCredentialsAreMasked) {
    struct Case {
        const char* argument;
        const char* logged;
    };
    const Case cases[] = {
        {"--password=secret", "--password=****"},
        {"--PASSWORD=secret", "--PASSWORD=****"},
        {"--share-userpass=secret", "--share-userpass=****"},
        {"--proxy-password=secret", "--proxy-password=****"},
        {"--proxy-userpass=secret", "--proxy-userpass=****"},
        {"--password = secret", "--password =****"},
        {"--username=alice", "--username=alice"},
        {"--internet-srvs=http://alice:secret@host/path,ftp://bob:pw@other,/local/dir",
         "--internet-srvs=http://alice:****@host/path,ftp://bob:****@other,/local/dir"},
        {"--defaultsrv=https://host:8443/x", "--defaultsrv=https://host:8443/x"},
        {"http://carol:secret@host", "http://carol:****@host"},
        {"-i", "-i"},
        {"/opt/install", "/opt/install"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(SkarpelMaskArgument(c.argument).str(), c.logged);
    }
}

}  // namespace
