// The regions of a file that are left out of its signed content: the Authenticode fields of a
// Windows executable and the signature area itself.
#pragma once

#include "signature/signature_frame.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Adds the regions of an "MZ" executable: its PE checksum field, the certificate-table entry of
// the data directory and, when that entry's offset is not 0, the certificate table. 0 on a read
// error (also an "MZ" file too short for its headers); 1 when the file is not an "MZ" executable
// or has no certificate table; 2 when it has one (`certificate_offset` set).
int IsFileAuthenticodeSigned(int fd, SignatureRegionList* regions, uint64_t* certificate_offset);

// IsFileAuthenticodeSigned, also telling whether there is a certificate table.
int IsExternalSigned(int fd, bool* has_certificate, SignatureRegionList* regions,
                     uint64_t* certificate_offset, void* reserved);

// Inserts a region keeping the list in ascending order of start.
void InsertSignatureRegion(SignatureRegionList* regions, SignatureRegion region);

// The regions cut to the file's extent, in order, with overlapping or touching ones merged, so
// that every byte is left out once however the regions were declared.
SignatureRegionList NormaliseSignatureRegions(const SignatureRegionList& regions,
                                              uint64_t file_size);

// True when a byte at or after `offset` lies outside every region, that is, when signed content
// follows that offset. The certificate table of a PE image must end the signed image: its
// directory entry is left out of the digests, so a table that signed content followed could be
// pointed at inserted bytes anywhere in the file.
bool SignedContentFollows(const SignatureRegionList& regions, uint64_t file_size, uint64_t offset);

// The signed length that a signature record states: the file size minus the lengths of the regions
// as declared, kept to 32 bits (the record's upper half is always 0). Regions that overlap, such as
// a certificate table declared over the appended frame, count once each, although the digests take
// every byte once.
uint32_t SignedContentLength(const SignatureRegionList& regions, uint64_t file_size);

// True for a Windows PE image: "MZ" and the "PE\0\0" signature where e_lfanew points. A plain DOS
// program has no certificate table, whatever the bytes at the directory's place hold.
bool IsPeImage(int fd);

// Reads the file's first `count` bytes with the regions left out into `buffer` (room for `count`
// bytes); `bytes_read` gets how many were kept. False with code 13 on a read error or short read.
bool GetFileBufferWithoutSignatures(uint8_t* buffer, int fd, uint64_t count, uint64_t* bytes_read,
                                    const SignatureRegionList& regions, uint32_t* code);

// Hands the signed content of the file to `consume` piece by piece, in file order, reading through
// `buffer`. False with code 13 on a read error or short read, or when `consume` returns false.
using SignedContentConsumer = std::function<bool(const uint8_t* data, std::size_t size)>;
bool ReadSignedContent(int fd, uint64_t file_size, const SignatureRegionList& regions,
                       uint8_t* buffer, std::size_t buffer_size,
                       const SignedContentConsumer& consume, uint32_t* code);
