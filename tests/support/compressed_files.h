// Compressed update files made at test time with zlib and liblzma: gzip members, and the "lz"
// form (filter byte, LZMA properties, dictionary size, uncompressed size, raw LZMA stream of the
// x86-filtered data); and deltas, one zstd frame compressed with the reference as its prefix.
#pragma once

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skarpel::testing {

// One gzip member holding `data`.
inline std::string gzip_member(std::string_view data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// How an "lz" file is made.
struct LzOptions {
    bool bcj = true;              // x86 filter in the chain (the form with the filter byte)
    bool size_in_header = true;   // else all eight size bytes are 0xFF
    bool end_marker = false;      // the stream ends with the end marker (needed for unknown size)
    uint8_t properties = 0x5D;    // lc 3, lp 0, pb 2
    uint32_t dictionary = 1u << 20;
};

// The raw LZMA stream of `data` (x86-filtered first when options.bcj), made by liblzma.
inline std::string lzma_raw_stream(std::string_view data, const LzOptions& options) {
    lzma_options_lzma lzma{};
    if (lzma_lzma_preset(&lzma, 1)) throw std::runtime_error("lzma_lzma_preset");
    // The header may name any dictionary; the encoder keeps within it, or within 8 MiB where the
    // header names more.
    lzma.dict_size = std::clamp<uint32_t>(options.dictionary, LZMA_DICT_SIZE_MIN, 8u << 20);
    lzma.lc = options.properties % 9u;
    lzma.lp = options.properties / 9u % 5u;
    lzma.pb = options.properties / 45u;
    lzma.ext_flags = options.end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    const lzma_filter with_bcj[] = {{LZMA_FILTER_X86, nullptr},
                                    {LZMA_FILTER_LZMA1EXT, &lzma},
                                    {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_filter plain[] = {{LZMA_FILTER_LZMA1EXT, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, options.bcj ? with_bcj : plain) != LZMA_OK) {
        throw std::runtime_error("lzma_raw_encoder");
    }
    std::string out(data.size() + data.size() / 2 + 4096, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    out.resize(static_cast<size_t>(stream.total_out));
    lzma_end(&stream);
    if (result != LZMA_STREAM_END) throw std::runtime_error("lzma_code");
    return out;
}

// The header that stands before the stream: the filter byte (when `bcj`), the properties, the
// dictionary size and the uncompressed size, little-endian.
inline std::string lz_header(bool bcj, uint8_t properties, uint32_t dictionary,
                             uint64_t size) {
    std::string header;
    if (bcj) header.push_back('\x01');
    header.push_back(static_cast<char>(properties));
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>(dictionary >> (8 * i)));
    for (int i = 0; i < 8; ++i) header.push_back(static_cast<char>(size >> (8 * i)));
    return header;
}

inline constexpr uint64_t kLzUnknownSize = ~uint64_t{0};

// A whole "lz" file holding `data`.
inline std::string lz_file(std::string_view data, const LzOptions& options = {}) {
    const uint64_t size = options.size_in_header ? data.size() : kLzUnknownSize;
    return lz_header(options.bcj, options.properties, options.dictionary, size) +
           lzma_raw_stream(data, options);
}

// Bytes that look like x86 code: many call and jump opcodes (E8, E9) with 32-bit operands, which
// the filter rewrites, mixed with text so that the compressor finds repeats.
inline std::string x86_like_bytes(size_t size, uint32_t seed = 1) {
    std::string out;
    out.reserve(size);
    uint32_t state = seed;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        switch ((state >> 16) % 4) {
            case 0:
                out.push_back('\xE8');
                break;
            case 1:
                out.push_back('\xE9');
                break;
            case 2:
                out += "mov eax, ";
                break;
            default:
                out.push_back(static_cast<char>(state >> 24));
        }
    }
    out.resize(size);
    return out;
}

// The delta that rebuilds `target` from `reference`: what `zstd --patch-from` makes, a frame
// with a checksum whose window holds the larger of the two files.
inline std::string zstd_delta(std::string_view reference, std::string_view target) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (context == nullptr) throw std::runtime_error("ZSTD_createCCtx");
    int window_log = 10;  // the smallest window a frame can have
    while ((size_t{1} << window_log) < std::max(reference.size(), target.size())) ++window_log;
    std::string out(ZSTD_compressBound(target.size()), '\0');
    size_t result = ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    if (!ZSTD_isError(result)) result = ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, window_log);
    if (!ZSTD_isError(result)) result = ZSTD_CCtx_refPrefix(context, reference.data(), reference.size());
    if (!ZSTD_isError(result)) {
        result = ZSTD_compress2(context, out.data(), out.size(), target.data(), target.size());
    }
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(result)) throw std::runtime_error(ZSTD_getErrorName(result));
    out.resize(result);
    return out;
}

// A frame of one raw byte whose header asks for a window of 2^window_log bytes and gives no
// content size, written by hand: no encoder makes such a window for one byte.
inline std::string zstd_frame_with_window(int window_log) {
    std::string frame = "\x28\xB5\x2F\xFD";                  // magic number
    frame.push_back('\0');                                    // no content size, no checksum
    frame.push_back(static_cast<char>((window_log - 10) << 3));  // window exponent, no mantissa
    frame += std::string("\x09\x00\x00", 3);                  // last block, raw, 1 byte
    frame.push_back('x');
    return frame;
}

}  // namespace skarpel::testing
