// Fixtures of the signature tests: small executables written by the test, the real signer run as
// a child process, and byte patches of signed files.
#pragma once

#include "signature/frame_layout.h"
#include "signature/signature_frame.h"
#include "signature/signing_key.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace signature_test {

inline const char* release_key_pem() { return SKARPEL_TEST_RELEASE_KEY; }
inline const char* second_key_pem() { return SKARPEL_TEST_SECOND_KEY; }
// Whether the build embeds the public halves of the test pairs (not so in a product-key build).
inline constexpr bool kReleaseKeyEmbedded = SKARPEL_TEST_RELEASE_KEY_EMBEDDED != 0;
inline constexpr bool kSecondKeyEmbedded = SKARPEL_TEST_SECOND_KEY_EMBEDDED != 0;

// The public modulus of the test release pair, for the checks that take a key of their own.
inline std::vector<uint8_t> release_modulus() {
    SigningKey key;
    std::string error;
    EXPECT_TRUE(LoadSigningKeyPem(release_key_pem(), &key, &error)) << error;
    return key.modulus;
}

// Runs a program (found on PATH unless the name holds a slash) with its arguments; its exit
// status, -1 when it did not run.
inline int run_program(const std::vector<std::string>& args) {
    const skarpel::testing::ProcessResult result = skarpel::testing::run_process(args);
    return result.start_error.empty() ? result.exit_status : -1;
}

// Runs the signer with `args` (without the program name).
inline int run_signer(std::vector<std::string> args) {
    args.insert(args.begin(), SKARPEL_SIGNER);
    return run_program(std::move(args));
}

inline void put_le16(std::string* bytes, std::size_t at, uint16_t value) {
    (*bytes)[at] = static_cast<char>(value & 0xFF);
    (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

inline void put_le32(std::string* bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// Deterministic filler bytes.
inline std::string filler(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

inline std::string tiny_elf(std::size_t size = 200) {
    std::string bytes = filler(size);
    std::memcpy(bytes.data(), "\x7f" "ELF", 4);
    return bytes;
}

// A Windows executable: DOS header, PE header at 0x80 with the given optional-header magic
// (0x10B PE32, 0x20B PE32+), and a certificate table of 0x60 bytes at 0x200 that ends the file, as
// a certificate table must.
inline constexpr std::size_t kPeOffset = 0x80;
inline constexpr std::size_t kChecksumField = kPeOffset + 88;
inline constexpr std::size_t kCertificateTable = 0x200;
inline constexpr std::size_t kCertificateSize = 0x60;
inline constexpr std::size_t kPlainMzByte = 0x150;

inline std::size_t certificate_entry(uint16_t magic) {
    return kPeOffset + (magic == 0x10B ? 152 : 168);
}

inline std::string tiny_mz(uint16_t magic = 0x10B) {
    std::string bytes = filler(0x260, 7);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put_le32(&bytes, 60, kPeOffset);
    std::memcpy(bytes.data() + kPeOffset, "PE\0\0", 4);
    put_le16(&bytes, kPeOffset + 4, 0x14C);
    put_le16(&bytes, kPeOffset + 24, magic);
    put_le32(&bytes, certificate_entry(magic), kCertificateTable);
    put_le32(&bytes, certificate_entry(magic) + 4, kCertificateSize);
    return bytes;
}

// Where the parts of a signed file's binary frame are.
struct FrameSpot {
    std::size_t marker = 0;       // trailer marker
    std::size_t frame_start = 0;  // header marker
    std::size_t entry(std::size_t i = 0) const {
        return frame_start + KXSIGN_BINARY_HEADER_SIZE + KXSIGN_BINARY_ENTRY_SIZE * i;
    }
};

inline FrameSpot locate_frame(const std::string& file) {
    FrameSpot spot;
    spot.marker = file.rfind(KXSIGN_TRAILER_MARKER);
    const auto* fields = reinterpret_cast<const uint8_t*>(file.data() + spot.marker -
                                                          KXSIGN_BINARY_TRAILER_SIZE);
    spot.frame_start = spot.marker - LoadLe32(fields);
    return spot;
}

}  // namespace signature_test
