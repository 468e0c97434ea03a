// The frame's fields in both forms, the hexadecimal helpers and the checksums.
#include "signature/checksums.h"
#include "signature/frame_layout.h"
#include "signature/hex_text.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

TEST(HexTextTest, DigitsAndTheirValues) {
    char two[3] = {};
    ByteToText(0xA7, two);
    EXPECT_STREQ(two, "A7");
    char eight[9] = {};
    DWORDToText(0x0102A0FF, eight);
    EXPECT_STREQ(eight, "0102A0FF");

    struct Case {
        const char* text;
        uint32_t value;
    };
    // Lower case reads like upper case; any other character counts as 0.
    const Case cases[] = {{"0102A0FF", 0x0102A0FF}, {"0102a0ff", 0x0102A0FF}, {"0000014G", 0x140},
                          {"zz000001", 0x1}, {"FFFFFFFF", 0xFFFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(TextToDWORD(c.text), c.value) << c.text;
    EXPECT_EQ(TextToByte("f0"), 0xF0);
    EXPECT_EQ(ASCIIToByte('/'), 0);
}

TEST(FrameLayoutTest, HeaderRoundTripsThroughTheTextForm) {
    SignatureMainFrame frame;
    frame.leading_padding = 5;
    frame.area_length = 0x1234;
    frame.entries = {{3, 101, 256, 'P'}, {7, 613, 256, 'D'}};
    const std::vector<uint8_t> binary = EncodeFrameHeader(frame);
    ASSERT_EQ(binary.size(), 39u + 2 * 20);

    std::string text;
    ASSERT_TRUE(ConvertMainFrameToTextMode(binary.data(), binary.size(), &text));
    ASSERT_EQ(text.size(), 62u + 2 * 39);
    EXPECT_EQ(text.substr(0, 62),
              "KXCS4F3A4200C37O" "03" "00000005" "03" "00001234" "02" "000000000000000000000000");
    // The data size is written doubled, because the data itself is written as text.
    EXPECT_EQ(text.substr(62, 39), "0303000000650300000200P0000000000000000");

    std::vector<uint8_t> back;
    ASSERT_TRUE(ConvertMainFrameFromTextMode(text, &back));
    EXPECT_EQ(back, binary);
    SignatureMainFrame decoded;
    ASSERT_TRUE(DecodeFrameHeader(back.data(), back.size(), &decoded));
    ASSERT_EQ(decoded.entries.size(), 2u);
    EXPECT_EQ(decoded.entries[1].type, 7);
    EXPECT_EQ(decoded.entries[1].data_offset, 613u);
    EXPECT_EQ(decoded.entries[1].data_size, 256u);
    EXPECT_EQ(decoded.entries[1].key_id, 'D');
    EXPECT_EQ(decoded.area_length, 0x1234u);

    // A count that promises more entries than there are is refused in both forms.
    EXPECT_FALSE(ConvertMainFrameFromTextMode(text.substr(0, text.size() - 1), &back));
    EXPECT_FALSE(DecodeFrameHeader(binary.data(), binary.size() - 1, &decoded));
}

TEST(FrameLayoutTest, TrailerFieldsInBothForms) {
    uint8_t binary[11];
    EncodeFrameTrailer(338, 6, 'T', binary);
    char text[22] = {};
    ConvertFrameTrailerToTextMode(binary, text);
    EXPECT_STREQ(text, "00000152" "03" "00000006" "03" "T");
    uint8_t back[11];
    ConvertFrameTrailerFromTextMode(text, back);
    uint32_t length = 0, padding = 0;
    DecodeFrameTrailer(back, &length, &padding);
    EXPECT_EQ(length, 338u);
    EXPECT_EQ(padding, 6u);
    EXPECT_EQ(back[10], 'T');
}

TEST(ChecksumTest, PublishedCheckValues) {
    const auto* digits = reinterpret_cast<const uint8_t*>("123456789\0\0");
    // The usual CRC-32 is the raw register inverted on entry and exit.
    EXPECT_EQ(~updateCRC32(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
    // In shift-in form, two trailing zero bytes flush the register: the XMODEM check value.
    EXPECT_EQ(updateCRC16(0, digits, 11), 0x31C3);
    // Continuing over pieces equals one pass.
    EXPECT_EQ(updateCRC32(updateCRC32(7, digits, 4), digits + 4, 5), updateCRC32(7, digits, 9));
    EXPECT_EQ(updateCRC16(updateCRC16(7, digits, 4), digits + 4, 5), updateCRC16(7, digits, 9));
}

TEST(ChecksumTest, FileChecksumsReadInPiecesAndStopAtTheEnd) {
    skarpel::testing::TempDir dir;
    const std::string path = dir.write("f", "123456789");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    uint8_t buffer[4];
    uint32_t crc32 = 0xFFFFFFFFu;
    uint16_t crc16 = 0;
    EXPECT_EQ(ST_CalculateCRC(fd, buffer, sizeof buffer, 1000, &crc32, &crc16), 0);
    EXPECT_EQ(~crc32, 0xCBF43926u);
    EXPECT_EQ(crc16, updateCRC16(0, reinterpret_cast<const uint8_t*>("123456789"), 9));
    EXPECT_EQ(ST_CalculateCRC(fd, nullptr, 4, 10, &crc32, &crc16), 8);
    ::close(fd);
}

}  // namespace
