/*
 * Produces the compressed forms of update files in memory: a gzip member, an x86-filtered raw LZMA
 * stream behind a 14-byte header, and a zstd frame that uses an older version as prefix. Each
 * function reports failure through fail with a short reason. The zlib, liblzma and zstd state is
 * held in a guard that releases it on every return, failure paths included.
 */
#include "compression.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace {

// Stores the message and returns false, so callers can report and leave in one statement.
bool fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
}

constexpr uint8_t kLzFilterX86 = 1;
constexpr uint32_t kLzMinDictionary = 4096;
// zstd's smallest window, and the largest a decoder accepts without being told to.
constexpr int kZstdMinWindowLog = 10;
constexpr int kZstdMaxDefaultWindowLog = 27;
constexpr uint32_t kLzMaxDictionary = 8u << 20;

// The smallest power of two that holds the file, within the LZMA limits: a dictionary larger than
// the file only costs the decoder memory.
uint32_t dictionary_size(std::size_t plain_size) {
    // Doubles from 4096 until the size holds the file or reaches 8 MiB: 10000 bytes give 16384, an
    // empty file 4096, and a 20 MiB file 8 MiB.
    uint32_t size = kLzMinDictionary;
    while (size < plain_size && size < kLzMaxDictionary) size <<= 1;
    return size;
}

}  // namespace

bool GzipCompress(std::string_view plain, std::string* packed, std::string* error) {
    z_stream stream{};
    // 15 + 16: a gzip wrapper around the deflate stream.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return fail(error, "cannot start the gzip compressor");
    }
    // From here on deflateEnd runs on every return.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, deflateEnd);
    gz_header header{};
    // A zero time and a fixed OS byte keep the header independent of when and where it is built.
    header.time = 0;
    header.os = 3;  // Unix, whatever the build host
    if (deflateSetHeader(&stream, &header) != Z_OK) return fail(error, "cannot set the gzip header");
    // Sized from deflateBound plus a margin so that one deflate call with Z_FINISH can end the
    // stream; if it does not reach Z_STREAM_END, the call below reports failure.
    packed->assign(deflateBound(&stream, static_cast<uLong>(plain.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed->data());
    stream.avail_out = static_cast<uInt>(packed->size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return fail(error, "gzip compression failed");
    // total_out is the number of bytes written, gzip header and trailer included.
    packed->resize(stream.total_out);
    return true;
}

bool LzCompress(std::string_view plain, std::string* packed, std::string* error) {
    lzma_options_lzma options{};
    // A fast preset: repositories of hundreds of MiB for benchmarks must build in reasonable time,
    // and the generated contents are so repetitive that the default preset's match finder crawls.
    if (lzma_lzma_preset(&options, 1) != 0) return fail(error, "cannot set up the LZMA options");
    // The preset's dictionary is replaced by one fitted to the file.
    options.dict_size = dictionary_size(plain.size());
    // The chain converts x86 branch targets first, then codes with LZMA1; LZMA_VLI_UNKNOWN ends
    // the list.
    std::array<lzma_filter, 3> filters = {{{LZMA_FILTER_X86, nullptr},
                                           {LZMA_FILTER_LZMA1, &options},
                                           {LZMA_VLI_UNKNOWN, nullptr}}};

    std::array<uint8_t, 5> properties{};
    // Only the LZMA1 entry has properties; the BCJ step is recorded by the filter byte written
    // first.
    if (lzma_properties_encode(&filters[1], properties.data()) != LZMA_OK) {
        return fail(error, "cannot encode the LZMA properties");
    }
    std::string out;
    out += static_cast<char>(kLzFilterX86);
    out.append(reinterpret_cast<const char*>(properties.data()), properties.size());
    const uint64_t size = plain.size();
    // The plain size goes in 8 bytes, lowest first, so 300 bytes become 2C 01 00 00 00 00 00 00
    // and the header is 1 + 5 + 8 = 14 bytes.
    for (int i = 0; i < 8; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters.data()) != LZMA_OK) {
        return fail(error, "cannot start the LZMA encoder");
    }
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&stream, lzma_end);
    stream.next_in = reinterpret_cast<const uint8_t*>(plain.data());
    stream.avail_in = plain.size();
    std::array<uint8_t, 65536> buffer{};
    lzma_ret ret = LZMA_OK;
    // Each round hands the encoder a fresh 64 KiB buffer and keeps what it wrote. LZMA_OK means
    // more output may follow, and LZMA_STREAM_END means the stream and its end marker are
    // complete. Any other result stops the loop and is reported below.
    while (ret == LZMA_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = buffer.size();
        ret = lzma_code(&stream, LZMA_FINISH);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
    }
    if (ret != LZMA_STREAM_END) return fail(error, "LZMA compression failed");
    *packed = std::move(out);
    return true;
}

bool DeltaCompress(std::string_view reference, std::string_view target, std::string* delta,
                   std::string* error) {
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (!context) return fail(error, "cannot start the zstd compressor");
    // The window must reach back over the whole reference, as zstd --patch-from arranges.
    int window_log = kZstdMinWindowLog;
    // Grows the window from 2^10 until it covers reference and target together: 3000 + 2000 bytes
    // give 2^13 = 8192. Past 2^27 bytes it stays at 27.
    while (window_log < kZstdMaxDefaultWindowLog &&
           (std::size_t{1} << window_log) < reference.size() + target.size()) {
        ++window_log;
    }
    auto set = [&](ZSTD_cParameter parameter, int value) {
        return !ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), parameter, value));
    };
    if (!set(ZSTD_c_compressionLevel, 19) || !set(ZSTD_c_windowLog, window_log) ||
        !set(ZSTD_c_checksumFlag, 1) || !set(ZSTD_c_contentSizeFlag, 1)) {
        return fail(error, "cannot set the zstd parameters");
    }
    // zstd does not copy the prefix, so reference must stay valid until ZSTD_compress2 returns;
    // the prefix applies only to that next compression.
    if (ZSTD_isError(ZSTD_CCtx_refPrefix(context.get(), reference.data(), reference.size()))) {
        return fail(error, "cannot use the older version as zstd prefix");
    }
    // ZSTD_compressBound is the largest frame this target can give, so the single call has room.
    delta->assign(ZSTD_compressBound(target.size()), '\0');
    const std::size_t written = ZSTD_compress2(context.get(), delta->data(), delta->size(),
                                               target.data(), target.size());
    if (ZSTD_isError(written)) {
        return fail(error, std::string("zstd compression failed: ") + ZSTD_getErrorName(written));
    }
    delta->resize(written);
    return true;
}
