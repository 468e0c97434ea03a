// Regions left out of the signed content: Windows executable fields and reading around them.
#include "signature_fixtures.h"

#include "signature/file_access.h"
#include "signature/signed_regions.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using namespace signature_test;
using skarpel::testing::TempDirTest;

// Fixture whose dir.write puts a file into the test's temporary directory and returns its path.
class SignedRegionsTest : public TempDirTest {};

// Regions are inclusive byte ranges, so {2, 3} drops bytes 2 and 3. The read keeps, in file order,
// the bytes below count that no region covers, and sets kept to how many there are.
TEST_F(SignedRegionsTest, ReadsAroundTheRegions) {
    const std::string path = dir.write("f", "0123456789ABCDEF");
    KX_unique_fd file(::open(path.c_str(), O_RDONLY));
    struct Case {
        const char* name;
        SignatureRegionList regions;
        uint64_t count;
        std::string expected;
        uint32_t stated_length;  // the record's count: each region's length is taken off once
    };
    // Overlaps are not merged. In "overlapping", 2 and 3 bytes are taken off to give 11, though
    // only 4 bytes go. In "past the end", 987 is taken off, which wraps below zero in 32 bits.
    // Regions reaching past a count of 8 remove only the bytes below it.
    const Case cases[] = {
        {"no regions", {}, 16, "0123456789ABCDEF", 16},
        {"first byte", {{0, 0}}, 16, "123456789ABCDEF", 15},
        {"overlapping", {{2, 3}, {3, 5}}, 16, "016789ABCDEF", 11},
        {"nested", {{2, 9}, {4, 5}}, 16, "01ABCDEF", 6},
        {"touching", {{2, 3}, {4, 5}}, 16, "016789ABCDEF", 12},
        {"out of order", {{10, 11}, {1, 1}}, 16, "023456789CDEF", 13},
        {"past the end", {{14, 1000}}, 16, "0123456789ABCD", static_cast<uint32_t>(16 - 987)},
        {"beyond the count", {{6, 20}}, 8, "012345", 0},
        {"starting at the count", {{8, 9}}, 8, "01234567", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer(16, '\0');
        uint64_t kept = 0;
        uint32_t code = 0;
        ASSERT_TRUE(GetFileBufferWithoutSignatures(reinterpret_cast<uint8_t*>(buffer.data()),
                                                   file.get(), c.count, &kept, c.regions, &code));
        EXPECT_EQ(buffer.substr(0, kept), c.expected);
        // The stated length is only checked for full reads, because SignedContentLength is given
        // the file size of 16.
        if (c.count == 16) {
            EXPECT_EQ(SignedContentLength(c.regions, 16), c.stated_length);
        }
    }
    // A count beyond the end of the file is a short read.
    std::string buffer(32, '\0');
    uint64_t kept = 0;
    uint32_t code = 0;
    // No regions are passed, so the failure comes only from asking 32 bytes of a 16-byte file.
    EXPECT_FALSE(GetFileBufferWithoutSignatures(reinterpret_cast<uint8_t*>(buffer.data()),
                                                file.get(), 32, &kept, {}, &code));
    EXPECT_EQ(code, 13u);
}

// The record holds the signed length in 32 bits with a zero upper half, also for larger files.
TEST(SignedContentLengthTest, KeepsTheLowHalfOfLargeFiles) {
    // 2^32 + 0x1000 keeps only 0x1000 in its low half.
    constexpr uint64_t kLarge = (uint64_t{1} << 32) + 0x1000;
    EXPECT_EQ(SignedContentLength({}, kLarge), 0x1000u);
    // The regions take 0x10 and 0x100 bytes. kLarge - 0x110 is 2^32 + 0xEF0, and its low half is
    // 0xEF0.
    EXPECT_EQ(SignedContentLength({{0x10, 0x1F}, {kLarge - 0x100, kLarge - 1}}, kLarge), 0xEF0u);
}

// Checks whether any byte from offset to the end of the 16-byte file lies outside every region.
// {4, 9} and {10, 15} together cover 4..15, while {4, 8} and {10, 15} leave byte 9. Offset 16 has
// no bytes left, so the result is false even without regions.
TEST(SignedContentFollowsTest, OnlyRegionsThatReachTheEndHideTheRest) {
    struct Case {
        const char* name;
        SignatureRegionList regions;
        uint64_t offset;
        bool follows;
    };
    const Case cases[] = {
        {"no regions", {}, 4, true},
        {"one region to the end", {{4, 15}}, 4, false},
        {"touching regions to the end", {{4, 9}, {10, 15}}, 4, false},
        {"gap between regions", {{4, 8}, {10, 15}}, 4, true},
        {"region ends before the end", {{4, 14}}, 4, true},
        {"offset inside a region", {{2, 15}}, 6, false},
        {"offset at the end of the file", {}, 16, false},
        {"region starts after the offset", {{5, 15}}, 4, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignedContentFollows(c.regions, 16, c.offset), c.follows) << c.name;
    }
}

// Expected results: 1 for files without a certificate, 0 for an MZ file too short for its header,
// and 2 with a certificate table. The regions list the checksum, the certificate directory entry
// and the table as inclusive ranges.
TEST_F(SignedRegionsTest, WindowsExecutableRegions) {
    std::string no_table = tiny_mz();
    // Zeroing the table's offset in the directory entry keeps the checksum and the entry's 8 bytes
    // as regions, but drops the table.
    put_le32(&no_table, certificate_entry(0x10B), 0);
    struct Case {
        const char* name;
        std::string content;
        int result;
        SignatureRegionList regions;
    };
    // The four checksum bytes, 0x80 + 88 = 0xD8 through 0xDB.
    const SignatureRegion checksum{kChecksumField, kChecksumField + 3};
    // For PE32+ the directory entry moves from 152 to 168 bytes past the PE header. The table
    // 0x200..0x25F is the 0x60 bytes that end the 0x260-byte file.
    const Case cases[] = {
        {"not an executable", "\x7f" "ELF", 1, {}},
        {"one byte", "M", 1, {}},
        {"MZ shorter than its header", "MZ" + std::string(40, 'x'), 0, {}},
        {"PE32 with certificate", tiny_mz(0x10B), 2,
         {checksum, {kPeOffset + 152, kPeOffset + 159}, {0x200, 0x25F}}},
        {"PE32+ with certificate", tiny_mz(0x20B), 2,
         {checksum, {kPeOffset + 168, kPeOffset + 175}, {0x200, 0x25F}}},
        {"no certificate table", no_table, 1, {checksum, {kPeOffset + 152, kPeOffset + 159}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("program", c.content);
        KX_unique_fd file(::open(path.c_str(), O_RDONLY));
        SignatureRegionList regions;
        uint64_t certificate = 0;
        bool has_certificate = false;
        EXPECT_EQ(IsExternalSigned(file.get(), &has_certificate, &regions, &certificate, nullptr),
                  c.result);
        // has_certificate is set only when the result is 2, and certificate then holds the table's
        // file offset.
        EXPECT_EQ(has_certificate, c.result == 2);
        if (c.result == 2) {
            EXPECT_EQ(certificate, kCertificateTable);
        }
        // Region order is compared as well as the ranges.
        ASSERT_EQ(regions.size(), c.regions.size());
        for (std::size_t i = 0; i < regions.size(); ++i) {
            EXPECT_EQ(regions[i].start, c.regions[i].start);
            EXPECT_EQ(regions[i].end, c.regions[i].end);
        }
    }
}

}  // namespace
