// What the network back end reads from header lines and how it writes the source for libcurl.
#include <gtest/gtest.h>

#include <string>

#include "transfer/download_curl_callbacks.h"
#include "transfer/download_curl_results.h"

namespace {

// The header name matches in any case and the value must be a decimal number. Blanks, letters or a
// minus sign give 0, and a value beyond 32 bits is clamped to 0xFFFFFFFF. The size is written to
// both fileSize and totalBytes, and filesTotal becomes 1.
TEST(DownloadHeader, ContentLengthFillsTheProgressRecord) {
    struct Case {
        std::string line;
        uint32_t size;
    } cases[] = {
        {"Content-Length: 1234\r\n", 1234},
        {"content-length: 1234\r\n", 1234},  // any case
        {"CONTENT-LENGTH:77", 77},
        {"Content-Length:    \r\n", 0},  // blanks only: no number
        {"Content-Length: abc\r\n", 0},
        {"Content-Length: -5\r\n", 0},
        {"Content-Length: 99999999999\r\n", 0xFFFFFFFFu},  // beyond the record's range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UpdateDownloadProgress progress{};
        // Presetting 42 tells a line that sets 0 apart from a line that leaves the record
        // untouched.
        progress.fileSize = 42;
        std::string line = c.line;
        // The callback returns the full size*nmemb it was given, which libcurl takes as the header
        // being consumed.
        EXPECT_EQ(DownloadCurlHeader(line.data(), 1, line.size(), &progress), line.size());
        EXPECT_EQ(progress.fileSize, c.size);
        EXPECT_EQ(progress.totalBytes, c.size);
        EXPECT_EQ(progress.filesTotal, 1u);
    }
}

TEST(DownloadHeader, OtherLinesLeaveTheRecordAlone) {
    for (std::string line : {"Content-Type: text/plain\r\n",
                             "Content-Length:", "HTTP/1.1 200 OK\r\n", "X-Content-Length: 5\r\n"}) {
        SCOPED_TRACE(line);
        UpdateDownloadProgress progress{};
        progress.fileSize = 42;
        EXPECT_EQ(DownloadCurlHeader(line.data(), 1, line.size(), &progress), line.size());
        EXPECT_EQ(progress.fileSize, 42u);
        EXPECT_EQ(progress.filesTotal, 0u);
    }
    std::string line = "Content-Length: 5\r\n";
    // A null progress record is accepted, and the line is still reported as fully consumed.
    EXPECT_EQ(DownloadCurlHeader(line.data(), 1, line.size(), nullptr), line.size());
}

TEST(DownloadHeader, OnlySpacesAreEscaped) {
    // Spaces in path and query each become %20, and an existing escape such as %41 passes through
    // unchanged.
    EXPECT_EQ(DownloadEscapeSpaces(KX_string::from("http://h/a b  c%41?x=1 2")).str(),
              "http://h/a%20b%20%20c%41?x=1%202");
    EXPECT_EQ(DownloadEscapeSpaces(KX_string::from("ftp://h/plain")).str(), "ftp://h/plain");
}

TEST(DownloadHeader, HttpStatusMessages) {
    struct Case {
        long status;
        int message_id;
    } cases[] = {{300, 74}, {304, 78}, {306, 7}, {307, 80}, {308, 7},   {404, 8},
                 {407, 66}, {449, 95}, {418, 7}, {503, 67}, {505, 100}, {599, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadHttpStatusMessage(c.status), c.message_id) << c.status;
    }
}

}  // namespace
