// The compressed forms of update files and delta patches, made in memory. Every function gives the
// same bytes for the same input.
#pragma once

#include <string>
#include <string_view>

// A gzip member (RFC 1952) without file name and with modification time 0.
bool GzipCompress(std::string_view plain, std::string* packed, std::string* error);

// The ".lz" form: filter byte 1 (x86 BCJ), the 5 LZMA property bytes, the plain size as 8 bytes
// little-endian, then the raw LZMA stream (with end marker) of the BCJ-converted bytes.
bool LzCompress(std::string_view plain, std::string* packed, std::string* error);

// A delta: one zstd frame of `target` compressed with `reference` as prefix, as
// `zstd --patch-from=REFERENCE TARGET` makes it. The frame records the target's size and checksum.
bool DeltaCompress(std::string_view reference, std::string_view target, std::string* delta,
                   std::string* error);
