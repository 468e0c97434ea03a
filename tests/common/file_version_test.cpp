// Versions read from small files of every kind, version values and texts, and comparisons.
#include "common/file_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/file_version_readers.h"
#include "common/update_codes.h"
#include "support/temp_dir.h"

namespace {

using skarpel::testing::TempDirTest;

std::string pad(std::size_t n) {
    return std::string(n, 'p');
}

std::string utf16le(const std::string& text) {
    std::string wide;
    for (char ch : text) {
        wide += ch;
        wide += '\0';
    }
    return wide;
}

const std::string kSharedLibraryBlock =
    "<FIB_SHARED_LIBRARY>\nNAME=x\nVERSION=2.1.4.17\n</FIB_SHARED_LIBRARY>";

std::string sis_header(unsigned char major, unsigned char minor, unsigned char variant) {
    std::string header(48, '\0');
    header[40] = static_cast<char>(major);
    header[42] = static_cast<char>(minor);
    header[44] = static_cast<char>(variant);
    return header;
}

struct FileCase {
    const char* name;
    std::string content;
    std::optional<UpdcomFileVersion> version;  // nullopt: no version
};

bool same(const UpdcomFileVersion& a, const UpdcomFileVersion& b) {
    return a.majorPart == b.majorPart && a.minorPart == b.minorPart && a.thirdPart == b.thirdPart &&
           a.fourthPart == b.fourthPart;
}

class FileVersionTest : public TempDirTest {};

TEST_F(FileVersionTest, ReadsTheVersionOfEachKindOfFile) {
    const std::string xml_tail = "<VeRsIoNnUmBeR>1.2.3.4</VeRsIoNnUmBeR>\n</PRODUCT>\n";
    const FileCase cases[] = {
        // Build-information block near the end of shared libraries and packed files.
        {"libx.so.3", pad(30000) + kSharedLibraryBlock + pad(100), UpdcomFileVersion{2, 1, 4, 17}},
        {"libx.so.3", kSharedLibraryBlock + pad(20000), std::nullopt},
        {"libsmall.so", kSharedLibraryBlock, UpdcomFileVersion{2, 1, 4, 17}},
        {"engine.dylib", pad(10) + "<FIB_EXECUTABLE>VERSION=3.2</FIB_EXECUTABLE>",
         UpdcomFileVersion{3, 2, 0, 0}},
        {"data.DB", "<FIB_UTILITY>\tNAME=u\tVERSION=4.5.6.7\r\n</FIB_UTILITY>",
         UpdcomFileVersion{4, 5, 6, 7}},
        {"module.bin", "<FIB_MODULE_LIBRARY> VERSION=9.8.7.6 </FIB_MODULE_LIBRARY>",
         UpdcomFileVersion{9, 8, 7, 6}},
        {"messages.kxr", "<FIB_SHARED_LIBRARY>NAME=x</FIB_SHARED_LIBRARY>", std::nullopt},
        {"pack.lz", "<FIB_SHARED_LIBRARY>VERSION=1.1.1.1", std::nullopt},
        // An unknown or unclosed block is passed over and the scan goes on.
        {"libscan.so",
         "<FIB_OTHER>VERSION=5.5.5.5</FIB_OTHER><FIB_UTILITY>VERSION=6.0.1.2"
         "</FIB_UTILITY>",
         UpdcomFileVersion{6, 0, 1, 2}},
        {"libitem.so", "<FIB_UTILITY>XVERSION=1.0.0.0 VERSION=2.0.0.0</FIB_UTILITY>",
         UpdcomFileVersion{2, 0, 0, 0}},
        // ".gz" files carry the block at their start.
        {"x.gz", kSharedLibraryBlock + pad(20000), UpdcomFileVersion{2, 1, 4, 17}},
        {"y.gz", pad(20000) + kSharedLibraryBlock, std::nullopt},
        // Files without a known extension: chosen by their first bytes.
        {"program", pad(12000) + kSharedLibraryBlock, UpdcomFileVersion{2, 1, 4, 17}},
        {"elfprog",
         "\x7f"
         "ELF" +
             pad(50) + kSharedLibraryBlock,
         UpdcomFileVersion{2, 1, 4, 17}},
        {"wideprog", "\xFF\xFE" + utf16le(pad(100) + kSharedLibraryBlock + pad(9000)),
         UpdcomFileVersion{2, 1, 4, 17}},
        {"narrowprog", "\xFF\xFE" + kSharedLibraryBlock, std::nullopt},
        {"setup.exe", "MZ" + kSharedLibraryBlock, std::nullopt},
        {"empty", "", std::nullopt},
        // Key readers over the last 512 bytes.
        {"product.xml", pad(600) + xml_tail, UpdcomFileVersion{1, 2, 3, 4}},
        {"product.yml", pad(600) + "versionnumber: 3.4.5.6\n", UpdcomFileVersion{3, 4, 5, 6}},
        {"quoted.xml", pad(600) + "<P VeRsIoNnUmBeR=\"1.2.3.4\"/>\n", UpdcomFileVersion{}},
        {"early.xml", "<VeRsIoNnUmBeR>1.2.3.4</VeRsIoNnUmBeR>" + pad(600), std::nullopt},
        {"small.xml", xml_tail, std::nullopt},
        {"driver.vxd", pad(700) + "FileVersion=5.6.7.8", UpdcomFileVersion{5, 6, 7, 8}},
        {"upper.XML", pad(600) + xml_tail, std::nullopt},  // tests on the path are exact
        // Definition files.
        {"main.vdf", "Kestrix definitions\r\nVersion: 8.11.12.34\r\n" + pad(100),
         UpdcomFileVersion{8, 11, 12, 34}},
        {"rules.rdf", "Version: 7.1\r\n" + pad(100), UpdcomFileVersion{7, 1, 0, 0}},
        {"short.wdf", "Version: 7.1\r\n", std::nullopt},
        {"nocr.vdf", "Version: 7.1\n" + pad(100), std::nullopt},
        {"nolabel.vdf", "version: 7.1\r\n" + pad(100), std::nullopt},
        // Symbian packages: signed low bytes of the header numbers.
        {"app.sis", sis_header(3, 7, 200), UpdcomFileVersion{3, 7, 0, -56}},
        {"short.sis", std::string(44, '\0'), std::nullopt},
        // ".dat" files named build* or zu*.
        {"zuset.dat", "# settings\nName = zu\nProductVersion = 7.10.0.3\nproductversion=1.0\n",
         UpdcomFileVersion{7, 10, 0, 3}},
        {"BuildInfo.dat", "productversion\t=\t1.2\r\n", UpdcomFileVersion{1, 2, 0, 0}},
        {"zu.dat", "ProductName = zu\n", std::nullopt},
        {"settings.dat", "ProductVersion = 7.10.0.3\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(c.name, c.content);
        UpdcomFileVersion version{11, 22, 33, 44};
        const bool found = UpdcomFileVersionGetFileVersion(path.c_str(), &version);
        EXPECT_EQ(found, c.version.has_value()) << c.name;
        const UpdcomFileVersion expected = c.version.value_or(UpdcomFileVersion{});
        EXPECT_TRUE(same(version, expected))
            << c.name << ": " << version.majorPart << "." << version.minorPart << "."
            << version.thirdPart << "." << version.fourthPart;
    }
    UpdcomFileVersion version;
    EXPECT_FALSE(UpdcomFileVersionGetFileVersion(dir.file("missing.so").c_str(), &version));
    EXPECT_FALSE(UpdcomFileVersionGetFileVersion(nullptr, &version));
    EXPECT_FALSE(UpdcomFileVersionGetFileVersion(dir.file("x").c_str(), nullptr));
}

TEST_F(FileVersionTest, ValuesFromFiles) {
    const std::string library = dir.write("libx.so", kSharedLibraryBlock);
    const std::string package = dir.write("app.sis", sis_header(1, 2, 255));
    const std::string none = dir.write("none.so", "no block");

    uint64_t value = 99;
    ASSERT_TRUE(UpdcomFileVersionInitFromFile(library.c_str(), &value));
    EXPECT_EQ(value, 0x0002000100040011u);
    // Each part is cut to 16 bits: -1 becomes 65535.
    ASSERT_TRUE(UpdcomFileVersionInitFromFile(package.c_str(), &value));
    EXPECT_EQ(value, 0x000100020000FFFFu);
    EXPECT_FALSE(UpdcomFileVersionInitFromFile(none.c_str(), &value));
    EXPECT_EQ(value, 0u);

    int parts[4] = {};
    ASSERT_EQ(UpdcomFileVersionInitFromFileEx(library.c_str(), &parts[0], &parts[1], &parts[2],
                                              &parts[3]),
              UPDATE_OK);
    EXPECT_EQ(parts[0], 2);
    EXPECT_EQ(parts[3], 17);
    EXPECT_EQ(
        UpdcomFileVersionInitFromFileEx(none.c_str(), &parts[0], &parts[1], &parts[2], &parts[3]),
        UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(
        UpdcomFileVersionInitFromFileEx(library.c_str(), nullptr, &parts[1], &parts[2], &parts[3]),
        UPDATE_ERR_INVALID_ARGUMENT);

    KX_string text;
    EXPECT_TRUE(UpdcomFileVersionCheckEqual(library.c_str(), &text, "2.1.4.17"));
    EXPECT_EQ(text, "2.1.4.17");
    EXPECT_FALSE(UpdcomFileVersionCheckEqual(library.c_str(), &text, "2.1.4.18"));
    EXPECT_EQ(text, "2.1.4.17");
    EXPECT_FALSE(UpdcomFileVersionCheckEqual(none.c_str(), &text, "0.0.0.0"));
    EXPECT_EQ(text, "0.0.0.0");
    EXPECT_FALSE(UpdcomFileVersionCheckEqual(library.c_str(), nullptr, "2.1.4.17"));
    EXPECT_FALSE(UpdcomFileVersionCheckEqual(library.c_str(), &text, nullptr));
}

TEST(FileVersionText, ParsesVersionTexts) {
    struct Case {
        const char* text;
        int strict;
        std::optional<uint64_t> value;
    };
    const Case cases[] = {
        {"1.2.3.4", 0, 0x0001000200030004u},
        {"1.2.3.4", 1, 0x0001000200030004u},
        {"1.2.3", 1, 0x0001000200030000u},
        {"1.2.3", 0, std::nullopt},
        {"7", 1, 0x0007000000000000u},
        {"1.2.3.4.5", 0, 0x0001000200030004u},
        {"1.2.3.4.5", 1, std::nullopt},
        {"1..2", 1, std::nullopt},
        {"1.2.", 1, std::nullopt},
        {" 1. 2", 1, 0x0001000200000000u},
        {"65535.65535.65535.65535", 0, 0xFFFFFFFFFFFFFFFFu},
        // A part beyond 16 bits spills into its neighbour.
        {"0.1.65536.0", 0, 0x0000000100000000u},
        {"", 1, std::nullopt},
        {"v1.2", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        uint64_t value = 12345;
        const bool ok = UpdcomFileVersionInitFromString(c.text, &value, c.strict);
        EXPECT_EQ(ok, c.value.has_value()) << c.text << " strict " << c.strict;
        EXPECT_EQ(value, c.value.value_or(12345)) << c.text << " strict " << c.strict;
    }
    uint64_t value = 0;
    EXPECT_FALSE(UpdcomFileVersionInitFromString(nullptr, &value, 1));
    EXPECT_FALSE(UpdcomFileVersionInitFromString("1.2.3.4", nullptr, 1));

    EXPECT_EQ(UpdateHelperConvertVersionStrToInt("1.2.3", &value), UPDATE_OK);
    EXPECT_EQ(value, 0x0001000200030000u);
    EXPECT_EQ(UpdateHelperConvertVersionStrToInt("x", &value), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateHelperConvertVersionStrToInt("1.2", nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateHelperConvertVersionStrToInt(nullptr, &value), UPDATE_ERR_INVALID_ARGUMENT);
}

TEST(FileVersionText, TextFormAndOrder) {
    EXPECT_EQ(UpdcomFileVersionGetVersionString(0x0002000100040011u), "2.1.4.17");
    EXPECT_EQ(UpdcomFileVersionGetVersionString(0), "0.0.0.0");
    EXPECT_EQ(UpdcomFileVersionGetVersionString(0xFFFFFFFFFFFFFFFFu), "65535.65535.65535.65535");

    // Versions order as unsigned numbers, part by part.
    const char* ascending[] = {"0.0.0.1",  "1.9.99.99", "2.1.4.9",
                               "2.1.4.17", "10.0.0.0",  "40000.0.0.0"};
    uint64_t previous = 0;
    for (const char* text : ascending) {
        uint64_t value = 0;
        ASSERT_TRUE(UpdcomFileVersionInitFromString(text, &value, 1)) << text;
        EXPECT_GT(value, previous) << text;
        EXPECT_EQ(UpdcomFileVersionGetVersionString(value), text);
        previous = value;
    }
}

}  // namespace
