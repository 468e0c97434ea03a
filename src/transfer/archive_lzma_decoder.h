// Inside the LZMA back end of the archive manager: its record and the decoding steps. The archive
// manager's tests use it to reach the form without the filter, which the manager never asks for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/update_log_sink.h"
#include "transfer/archive_manager.h"

// Size of the back end's input and output buffers.
inline constexpr size_t kLzmaBufferSize = 131072;

struct UpdateArchiveManager7z {
    explicit UpdateArchiveManager7z(const UpdateLogSink& sink) : log(sink) {}

    UpdateLogSink log;
    std::array<uint8_t, kLzmaBufferSize> input;   // compressed bytes waiting for the decoder
    std::array<uint8_t, kLzmaBufferSize> output;  // decoded bytes on their way to the destination
};

// An open file with the path that messages about it name.
struct LzmaFile {
    int fd;
    const char* path;
};

// Decodes the "lz" form (filter byte, properties, sizes, stream) when `filter` is true, else the
// form without the filter byte and without the filter. 0, 1 (data error, short stream, or a read
// or write failure inside decoding), 504 (header) or 557.
int Decode(UpdateArchiveManager7z* manager, LzmaFile source, LzmaFile destination, bool filter);
int DecodeLzmaWithBcjFilter(UpdateArchiveManager7z* manager, LzmaFile source,
                            LzmaFile destination);
int DecodeLzma(UpdateArchiveManager7z* manager, LzmaFile source, LzmaFile destination);

// Reads up to `count` bytes (fewer only at the end of the file): the number read; a read error is
// logged (503, message 1) and counts as 0 bytes.
size_t MyReadFile(UpdateArchiveManager7z* manager, LzmaFile file, uint8_t* buffer, size_t count);
// True when exactly `count` bytes were read.
bool MyReadFileAndCheck(UpdateArchiveManager7z* manager, LzmaFile file, uint8_t* buffer,
                        size_t count);
// Writes `count` bytes: the number written, 0 after a write error, which is logged (503, message 2).
size_t MyWriteFile(UpdateArchiveManager7z* manager, LzmaFile file, const uint8_t* buffer,
                   size_t count);
// True when exactly `count` bytes were written.
bool MyWriteFileAndCheck(UpdateArchiveManager7z* manager, LzmaFile file, const uint8_t* buffer,
                         size_t count);
