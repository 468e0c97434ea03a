// Texts of status codes and the error-space text function.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/kx_status.h"

namespace {

// Formats into a 256-byte stack buffer. KX_strerror returns that buffer, and it is copied into a
// std::string before the buffer goes out of scope.
std::string text_of(int code) {
    char buffer[256];
    return KX_strerror(code, buffer, sizeof buffer);
}

// Several codes share one text, 120100 gives an empty text, and codes in the library range with no
// text of their own give "Error code is unknown.", up to 169999.
TEST(KxStatus, LibraryTexts) {
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {120001, "Service has error."},
        {120021, "Service has error."},
        {120022, "Error code is unknown."},
        {120050, "Locale catalog is invalid."},
        {120078, "Semaphore has error."},
        {120080, "Conversion failed."},
        {120100, ""},
        {120111, "Execution unit has error."},
        {120141, "Expected listen address format is 'inet:port[@host]' or 'unix:socket_path'."},
        {120157, "Path is not a unix socket file."},
        {120175, "Value does not respect the list format."},
        {120176, "Error code is unknown."},
        {169999, "Error code is unknown."},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.code), c.text) << c.code;
}

// 119999 and 170000 sit just outside the library range and, like ordinary errno values, get
// std::strerror's text.
TEST(KxStatus, OtherCodesUseTheSystemText) {
    for (int code : {ENOENT, ENOMEM, EINVAL, 119999, 170000}) {
        EXPECT_EQ(text_of(code), std::strerror(code)) << code;
    }
}

// With size 5, four bytes "Conv" and a terminator are written, and buffer[5] keeps its '#'. Size 1
// gives only the terminator. A null buffer returns null, and size 0 writes nothing at all.
TEST(KxStatus, BoundedCopyOfTheText) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(KX_strerror(120080, buffer, 5), buffer);
    EXPECT_STREQ(buffer, "Conv");
    EXPECT_EQ(buffer[5], '#');
    EXPECT_STREQ(KX_strerror(120080, buffer, 1), "");
    EXPECT_EQ(KX_strerror(120080, nullptr, 8), nullptr);
    buffer[0] = 'x';
    KX_strerror(120080, buffer, 0);
    EXPECT_EQ(buffer[0], 'x');
}

// The detail points to a KX_string, a KX_error_bounds or a KX_error_list, or is null. In these
// cases kind is 0 for strings and null and 1 for bounds and lists.
struct DetailCase {
    const char* name;
    int code;
    const void* detail;
    int kind;
    const char* expected;
};

// The octal range {0, 0777} is printed as '777', not in decimal. A range code given a string with
// kind 0, an empty path or an empty list falls back to its plain text. For 120100 and unknown
// codes the detail string is the whole text.
TEST(KxStatus, TextsWithDetails) {
    const KX_string path = KX_string_from_cstr("/tmp/x");
    const KX_string message = KX_string_from_cstr("free text");
    const KX_string empty;
    const KX_error_bounds bounds{1, 65535};
    const KX_error_bounds octal{0, 0777};
    const char* const values[] = {"error", "warning", "info"};
    const KX_error_list list{values, 3};
    const KX_error_list no_values{values, 0};
    const DetailCase cases[] = {
        {"path", 120150, &path, 0, "Path '/tmp/x' is not absolute."},
        {"path socket", 120157, &path, 0, "Path '/tmp/x' is not a unix socket file."},
        {"path empty", 120151, &empty, 0, "Path does not exist."},
        {"path no detail", 120152, nullptr, 0, "Path is not a directory."},
        {"decimal", 120160, &bounds, 1,
         "Accepted values are decimal numbers between '1' and '65535'."},
        {"port", 120161, &bounds, 1, "Accepted port values are numbers between '1' and '65535'."},
        {"octal", 120164, &octal, 1, "Accepted values are octal numbers between '0' and '777'."},
        {"size", 120174, &bounds, 1,
         "Accepted file size values are decimal numbers between '1' and '65535'."},
        {"range wrong kind", 120160, &path, 0, "Value is not a decimal number in accepted range."},
        {"values", 120163, &list, 1, "Accepted values are error, warning, info."},
        {"list", 120175, &list, 1,
         "Accepted value is a list of unique elements separated by comma (','). Available "
         "elements are error, warning, info."},
        {"values empty", 120163, &no_values, 1, "Value is not accepted."},
        {"plain", 120101, &path, 0, "Command line parsing failed."},
        {"message code", 120100, &message, 0, "free text"},
        {"unknown code", 120199, &message, 0, "free text"},
        {"unknown code no detail", 120199, nullptr, 0, "previous"},
    };
    // out starts as "previous", so each case shows whether the text replaces it. With an unknown
    // code and no detail it is left as is.
    for (const DetailCase& c : cases) {
        KX_string out = KX_string_from_cstr("previous");
        EXPECT_EQ(kxpal_error_to_string(c.code, c.detail, c.kind, &out), 0) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// For a system code, the detail string and the system text are appended after what out already
// holds (">").
TEST(KxStatus, SystemCodesAreAppended) {
    const KX_string prefix = KX_string_from_cstr("open: ");
    KX_string out = KX_string_from_cstr(">");
    EXPECT_EQ(kxpal_error_to_string(ENOENT, &prefix, 0, &out), 0);
    EXPECT_EQ(out.str(), std::string(">open: ") + std::strerror(ENOENT));

    // The joined text passes through a 512-byte buffer.
    const KX_string long_prefix = KX_string_from_cstr(std::string(600, 'p').c_str());
    // 600 prefix bytes overflow the 512-byte buffer, so only 511 'p' bytes and the terminator fit
    // and none of the system text remains.
    KX_string clipped;
    EXPECT_EQ(kxpal_error_to_string(ENOENT, &long_prefix, 0, &clipped), 0);
    EXPECT_EQ(clipped.str(), std::string(511, 'p'));

    // A null output string and a null output pointer are both refused with EINVAL.
    KX_string null_value(nullptr);
    EXPECT_EQ(kxpal_error_to_string(ENOENT, nullptr, 0, &null_value), EINVAL);
    EXPECT_EQ(kxpal_error_to_string(ENOENT, nullptr, 0, nullptr), EINVAL);
}

// The base space covers codes 0 to 169999 and formats them with kxpal_error_to_string. The
// extended space starts at 620000 and runs to INT32_MAX.
TEST(KxStatus, ErrorSpaces) {
    EXPECT_EQ(KX_ESPACE.id, 1u);
    EXPECT_EQ(KX_ESPACE.first, 0);
    EXPECT_EQ(KX_ESPACE.last, 169999);
    EXPECT_EQ(KX_ESPACE.to_string, &kxpal_error_to_string);
    EXPECT_EQ(KX_ESPACE_EXTENDED.id, 2u);
    EXPECT_EQ(KX_ESPACE_EXTENDED.first, 620000);
    EXPECT_EQ(KX_ESPACE_EXTENDED.last, 2147483647);
    EXPECT_EQ(KX_ESPACE_EXTENDED.reserved, 0u);
}

}  // namespace
