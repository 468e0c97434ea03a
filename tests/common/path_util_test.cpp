/*
 * Table-driven tests for the path and URL helpers, which edit a KX_string in place or write into
 * an out string. Cases cover trimming and reading the last component, separators at either end,
 * extensions, joining local and server paths, host and port extraction, scheme lower-casing,
 * address classification, and whether a relative path can climb out of its base. Each loop uses
 * EXPECT and prints the input, so every row runs and a failure names its input.
 */
#include "common/path_util.h"

#include <gtest/gtest.h>

#include <string>

#include "common/update_codes.h"

namespace {

KX_string S(const char* text) { return KX_string::from(text); }

struct EditCase {
    const char* input;
    char separator;
    const char* expected;
};

// Trailing separators are dropped before the last component, so "a/b/c/" gives "a/b". A lone "/"
// stays, while "/a" becomes empty rather than "/".
TEST(PathUtil, RemoveLast) {
    const EditCase cases[] = {
        {"a/b/c/", '/', "a/b"}, {"a/b/c", '/', "a/b"}, {"a", '/', ""},     {"/a", '/', ""},
        {"/", '/', "/"},        {"", '/', ""},         {"/a/b", '/', "/a"}, {"a\\b", '\\', "a"},
        {"a//", '/', "a"},
    };
    for (const auto& c : cases) {
        KX_string text = S(c.input);
        EXPECT_EQ(PathRemoveLast(&text, c.separator), UPDATE_OK);
        EXPECT_EQ(text.str(), c.expected) << c.input;
    }
}

// Trailing separators are ignored, and the out string is overwritten even when the result is
// empty. Any other separator character is plain text, so "a\\b" with '/' comes back whole.
TEST(PathUtil, GetLastComponent) {
    const EditCase cases[] = {
        {"a/b/c/", '/', "c"}, {"a/b/c", '/', "c"}, {"/", '/', ""}, {"", '/', ""},
        {"name", '/', "name"}, {"a\\b", '/', "a\\b"},
    };
    for (const auto& c : cases) {
        KX_string out = S("old");
        EXPECT_EQ(PathGetLast(&out, S(c.input), c.separator), UPDATE_OK);
        EXPECT_EQ(out.str(), c.expected) << c.input;
    }
    // This variant converts separators first and keeps a trailing separator's empty rest.
    const EditCase converting[] = {{"a\\b\\c", '/', "c"}, {"a/b/", '/', ""}, {"abc", '/', "abc"}};
    for (const auto& c : converting) {
        KX_string text = S(c.input);
        EXPECT_EQ(UpdcomUtilsPathGetLast(&text, c.separator), UPDATE_OK);
        EXPECT_EQ(text.str(), c.expected) << c.input;
    }
}

// With ensure, one separator is added if it is missing. Without it, exactly one is removed, so
// "//a" gives "/a" and "a//" gives "a/". Empty text stays empty even with ensure.
TEST(PathUtil, SeparatorsAtTheEnds) {
    struct Case {
        const char* input;
        bool left;
        bool ensure;
        const char* expected;
    };
    const Case cases[] = {
        {"a", true, true, "/a"},   {"/a", true, true, "/a"},   {"/a", true, false, "a"},
        {"//a", true, false, "/a"}, {"", true, true, ""},      {"a", false, true, "a/"},
        {"a/", false, true, "a/"}, {"a//", false, false, "a/"}, {"", false, false, ""},
    };
    for (const auto& c : cases) {
        KX_string text = S(c.input);
        const int result = c.left ? PathCheckLeftSep(&text, '/', c.ensure)
                                  : PathCheckRightSep(&text, '/', c.ensure);
        EXPECT_EQ(result, UPDATE_OK);
        EXPECT_EQ(text.str(), c.expected) << c.input << " left=" << c.left << " ensure=" << c.ensure;
    }
    // Both '/' and '\\' become the given separator. Any other separator character leaves the text
    // unchanged.
    const EditCase conversions[] = {{"a\\b/c", '/', "a/b/c"}, {"a\\b/c", '\\', "a\\b\\c"},
                                    {"a\\b/c", ':', "a\\b/c"}};
    for (const auto& c : conversions) {
        KX_string text = S(c.input);
        UpdcomPathUtilsReplaceToSep(&text, c.separator);
        EXPECT_EQ(text.str(), c.expected);
    }
}

// PathRemoveExt cuts at the last dot anywhere, even inside a directory name, so "dir.x/file" gives
// "dir" and ".hidden" gives "". PathCheckExt is a case-sensitive suffix test that fails when the
// text is no longer than the extension, or when the extension is empty.
TEST(PathUtil, ExtensionsAndCuts) {
    const struct {
        const char* input;
        const char* expected;
    } removals[] = {{"dir.x/file", "dir"}, {"a.tar.gz", "a.tar"}, {"noext", "noext"}, {".hidden", ""}};
    for (const auto& c : removals) {
        KX_string text = S(c.input);
        PathRemoveExt(&text);
        EXPECT_EQ(text.str(), c.expected);
    }
    EXPECT_TRUE(PathCheckExt(S("x.info.gz"), ".gz"));
    EXPECT_TRUE(PathCheckExt(S("xgz"), "gz"));
    EXPECT_FALSE(PathCheckExt(S("x.GZ"), ".gz"));
    EXPECT_FALSE(PathCheckExt(S("gz"), ".gz"));
    EXPECT_FALSE(PathCheckExt(S(""), ".gz"));
    EXPECT_FALSE(PathCheckExt(S("x.gz"), ""));
}

// The name's backslashes become '/' and its outer separators are trimmed. One '/' is inserted only
// when the base lacks a trailing one, and doubled separators already in the base are kept. An
// empty name leaves the base as it is.
TEST(PathUtil, CreatePathJoins) {
    const struct {
        const char* base;
        const char* name;
        const char* expected;
    } cases[] = {
        {"/tmp/", "x", "/tmp/x"},        {"/tmp", "/x/", "/tmp/x"},  {"/tmp//", "x", "/tmp//x"},
        {"c:\\dir", "sub\\f", "c:/dir/sub/f"}, {"", "a\\b", "a/b"},
        {"/tmp", "", "/tmp"},
    };
    for (const auto& c : cases) {
        KX_string text = S(c.base);
        EXPECT_EQ(UpdcomUtilsCreatePath(&text, S(c.name)), UPDATE_OK);
        EXPECT_EQ(text.str(), c.expected) << c.base << " + " << c.name;
    }
    KX_string text = S("/tmp");
    // A null name is accepted as a no-op returning UPDATE_OK.
    EXPECT_EQ(UpdcomUtilsCreatePathCstr(&text, nullptr), UPDATE_OK);
    EXPECT_EQ(UpdcomUtilsCreatePathCstr(&text, "y"), UPDATE_OK);
    EXPECT_EQ(text.str(), "/tmp/y");
}

TEST(PathUtil, MergeBuildsServerPaths) {
    struct Case {
        const char* base;
        const char* part1;
        const char* part2;
        const char* part3;
        const char* tail;
        char separator;
        const char* expected;
    };
    // A "." part is skipped after a non-empty base but kept after an empty one, giving "./b".
    // Separators are converted and doubled trailing ones collapsed, as "b//" becoming "b/" shows.
    // The tail is appended with no separator of its own, so "dir\\sub" plus "file.gz" gives
    // "subfile.gz".
    const Case cases[] = {
        {"http://host/", ".", "idx", "", "/master.idx", '/', "http://host/idx/master.idx"},
        {"http://host", "/a/", "b//", "", "", '/', "http://host/a/b/"},
        {"http://host", "./", ".\\", ".", "", '/', "http://host/."},  // part 3 is never skipped
        {"", ".", "b", "", "", '/', "./b"},
        {"", "", "", "", "/tail", '/', "/tail"},
        {"base\\", "x/y", "", "", "", '\\', "base\\x\\y"},
        {"/", "a", "", "", "", '/', "/a"},
        {"http://host:8080/", "dir\\sub", "", "", "file.gz", '/', "http://host:8080/dir/subfile.gz"},
    };
    for (const auto& c : cases) {
        KX_string out = S("old");
        EXPECT_EQ(PathMerge(&out, S(c.base), S(c.part1), S(c.part2), S(c.part3), S(c.tail),
                            c.separator),
                  UPDATE_OK);
        EXPECT_EQ(out.str(), c.expected) << c.base << "|" << c.part1 << "|" << c.part2;
    }
    KX_string untouched = S("keep");
    // With every input empty, the out string keeps its old text.
    PathMergeSmart(&untouched, S(""), S(""), S(""), S(""), S(""));
    EXPECT_EQ(untouched.str(), "keep");
}

TEST(PathUtil, ExtractServerFromUrls) {
    struct Case {
        const char* url;
        const char* host;
        bool has_port;
        int port;
        bool scheme_flag_after;  // starts as true
    };
    // Only lower-case http, https and ftp schemes are stripped; anything else leaves the URL whole
    // and sets has_scheme false. Brackets come off an IPv6 literal. A port is taken only if it
    // parses in range, "0x50" giving 80; otherwise the ":port" text stays in the host and port
    // keeps -7.
    const Case cases[] = {
        {"http://[fe80::1]:8080/x", "fe80::1", true, 8080, true},
        {"http://host:99999/x", "host:99999", false, 0, true},
        {"host/x", "host/x", false, 0, false},
        {"https://host:443", "host", true, 443, true},
        {"ftp://host/dir/f", "host", false, 0, true},
        {"http://[::1]/x", "::1", false, 0, true},
        {"http://host:0x50/", "host", true, 80, true},
        {"http://host:-1/", "host:-1", false, 0, true},
        {"http://host:4294967297/", "host:4294967297", false, 0, true},
        {"http://host:/", "host:", false, 0, true},
        {"HTTP://host:80/", "HTTP://host:80/", false, 0, false},
        {"http:///abs", "/abs", false, 0, true},
    };
    for (const auto& c : cases) {
        KX_string url = S(c.url);
        bool has_scheme = true;
        int port = -7;
        EXPECT_EQ(PathExtractServerSmart(&url, &has_scheme, &port), UPDATE_OK);
        EXPECT_EQ(url.str(), c.host) << c.url;
        EXPECT_EQ(port, c.has_port ? c.port : -7) << c.url;
        EXPECT_EQ(has_scheme, c.scheme_flag_after) << c.url;
    }
}

TEST(PathUtil, LowerCaseSchemeAndZoneIndex) {
    const struct {
        const char* input;
        const char* expected;
    } lowered[] = {{"HTTP://Host/X", "http://Host/X"}, {"Https://A", "https://A"},
                   {"fTp://B", "ftp://B"},            {"http://Up", "http://Up"},
                   {"HTTPX://a", "HTTPX://a"},        {"", ""}};
    // Only a recognised scheme is lower-cased; the host and path keep their case, and "HTTPX" is
    // untouched.
    for (const auto& c : lowered) {
        KX_string url = S(c.input);
        PathMakeServerLowerSmart(&url);
        EXPECT_EQ(url.str(), c.expected);
    }
    KX_string zone = S("fe80::1%eth0");
    ServerRemoveLast(&zone, '%');
    EXPECT_EQ(zone.str(), "fe80::1");
    KX_string leading = S("%eth0");
    // A '%' at the very start is not cut, so the text stays whole.
    ServerRemoveLast(&leading, '%');
    EXPECT_EQ(leading.str(), "%eth0");
}

TEST(PathUtil, AddressType) {
    const struct {
        const char* text;
        int result;
        bool is_ipv6;
    } cases[] = {
        {"1234", UPDATE_OK, true},       {"abc", UPDATE_OK, true},     {"fe80::1", UPDATE_OK, true},
        {"", UPDATE_OK, true},           {"10.0.0.1", UPDATE_OK, false},
        {"host", UPDATE_ERR_INVALID_ARGUMENT, false}, {"a-b", UPDATE_ERR_INVALID_ARGUMENT, false},
    };
    for (const auto& c : cases) {
        // flag starts opposite to the expected value, so each success shows it was written. On
        // error it must stay unchanged.
        bool flag = !c.is_ipv6;
        const bool before = flag;
        EXPECT_EQ(AddressTypeCheck(S(c.text), &flag), c.result) << c.text;
        EXPECT_EQ(flag, c.result == UPDATE_OK ? c.is_ipv6 : before) << c.text;
    }
}

TEST(PathUtil, StaysInside) {
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"a/b", true},       {"a/../b", true},  {"./a", true},     {"", true},
        {"../a", false},     {"a/../../b", false}, {"/etc/passwd", false},
        {"a\\..\\..\\b", false}, {"\\x", false}, {"a/..", true},
    };
    // Either separator counts. ".." may not climb above the start, and a leading separator is
    // rejected, so "a/.." stays inside but "\\x" does not.
    for (const auto& c : cases) EXPECT_EQ(UpdcomPathStaysInside(S(c.path)), c.inside) << c.path;
}

// Server paths are joined to a directory, so a leading separator keeps them inside it.
TEST(PathUtil, ServerPathStaysInside) {
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"/common/kxe2", true}, {"\\win\\x", true}, {"//a/b", true},  {"/", true},
        {"/../etc", false},     {"/a/../../b", false},  {"a/../..", false},
    };
    for (const auto& c : cases) {
        // A leading separator is accepted here, but climbing above the root still fails.
        EXPECT_EQ(UpdcomServerPathStaysInside(S(c.path)), c.inside) << c.path;
    }
}

}  // namespace
