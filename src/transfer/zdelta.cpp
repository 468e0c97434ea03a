#include "transfer/zdelta.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <cstdlib>
#include <vector>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"

namespace {

using Decoder = KX_unique_handle<ZSTD_DCtx*, ZSTD_freeDCtx>;

int ResultOf(size_t zstd_result) {
    switch (ZSTD_getErrorCode(zstd_result)) {
        case ZSTD_error_frameParameter_windowTooLarge:
        case ZSTD_error_memory_allocation:
            return ZD_MEM_ERROR;
        default:
            return ZD_DATA_ERROR;
    }
}

// A decoder that takes `ref` as the prefix of the next frame and allows the window up to the limit.
int MakeDecoder(const uint8_t* ref, size_t rsize, Decoder* out) {
    Decoder decoder(ZSTD_createDCtx());
    if (!decoder) return ZD_MEM_ERROR;
    size_t status = ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax, ZD_WINDOW_LOG_LIMIT);
    if (!ZSTD_isError(status)) status = ZSTD_DCtx_refPrefix(decoder.get(), ref, rsize);
    if (ZSTD_isError(status)) return ResultOf(status);
    *out = std::move(decoder);
    return ZD_OK;
}

// True when the delta holds nothing after its frame: neither in the block read last nor beyond.
int CheckDeltaEnded(const ZSTD_inBuffer& in, std::vector<uint8_t>* input, zd_stream_io* io) {
    if (in.pos < in.size) return ZD_DATA_ERROR;
    const long more = io->read_delta(input->data(), input->size());
    if (more < 0) return ZD_ERRNO;
    return more == 0 ? ZD_OK : ZD_DATA_ERROR;
}

// Feeds the delta through the decoder until its frame ends.
int Rebuild(ZSTD_DCtx* decoder, zd_stream_io* io) {
    std::vector<uint8_t> input(ZSTD_DStreamInSize());
    std::vector<uint8_t> output(ZSTD_DStreamOutSize());
    ZSTD_inBuffer in{input.data(), 0, 0};
    for (;;) {
        bool delta_ended = false;
        if (in.pos == in.size) {
            const long count = io->read_delta(input.data(), input.size());
            if (count < 0) return ZD_ERRNO;
            in = ZSTD_inBuffer{input.data(), static_cast<size_t>(count), 0};
            delta_ended = count == 0;
        }
        // A full output block may leave more to flush, even when no input is left.
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        do {
            out.pos = 0;
            const size_t left = ZSTD_decompressStream(decoder, &out, &in);
            if (ZSTD_isError(left)) return ResultOf(left);
            if (out.pos > 0 && !io->write_target(output.data(), out.pos)) return ZD_ERRNO;
            if (left == 0) return CheckDeltaEnded(in, &input, io);
        } while (in.pos < in.size || out.pos == out.size);
        if (delta_ended) return ZD_DATA_ERROR;  // the delta ended inside its frame
    }
}

}  // namespace

int zd_alloc(zd_mem_buffer* buf, size_t size) {
    if (buf == nullptr) return 0;
    *buf = zd_mem_buffer{nullptr, nullptr, 0};
    if (size == 0) return 0;
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    if (block == nullptr) return 0;
    *buf = zd_mem_buffer{block, block, size};
    return 1;
}

void zd_free(zd_mem_buffer* buf) {
    if (buf == nullptr) return;
    std::free(buf->buffer);
    *buf = zd_mem_buffer{nullptr, nullptr, 0};
}

int zd_uncompress1(const uint8_t* ref, size_t rsize, zd_stream_io* io) {
    if (io == nullptr || (ref == nullptr && rsize != 0)) return ZD_STREAM_ERROR;
    return KX_guard_no_memory(ZD_MEM_ERROR, [&] {
        Decoder decoder;
        const int made = MakeDecoder(ref, rsize, &decoder);
        if (made != ZD_OK) return made;
        return Rebuild(decoder.get(), io);
    });
}
