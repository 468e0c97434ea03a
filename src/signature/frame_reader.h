// Reading a file's signature frame and opening its RSA entry.
#pragma once

#include "signature/signature_frame.h"

#include <cstdint>
#include <vector>

// Finds the trailer marker in the last min(file size, 656,536) bytes, then reads and parses the
// frame in its binary or text form. `area_length` gets the signature area's length, `trailer_length`
// the bytes from the trailer marker to the end of the file. False with code 13 (read error), 7 (no
// frame: no trailer marker, wrong header marker, unknown form) or 8 (malformed frame).
bool GetMainFrame(SignatureMainFrame* frame, uint32_t* area_length, uint32_t* trailer_length,
                  int fd, uint64_t file_size, uint32_t* code, void* reserved);

// The first entry of type 3 (an RSA signature record). False with code 10 when there is none,
// 4 for null arguments.
bool ChooseSignature(const std::vector<SignatureEntry>* entries, const SignatureEntry** chosen,
                     int file_kind, uint32_t* code);

// Reads the entry's data, opens it with the key (256 bytes) and unpacks the signature record.
// False with code 8 (data size not 256, no record marker), 13 (short read) or 4 (null arguments
// or a key that is not 256 bytes).
bool DecryptSignature(SignatureRecord* record, int fd, const SignatureMainFrame& frame,
                      const SignatureEntry& entry, const uint8_t* key, uint32_t key_size,
                      uint32_t* code, void* reserved);
