// Decoding the "lz" form with liblzma's raw decoder: the header gives the LZMA properties and the
// sizes, the filter chain (x86 branch-call filter over LZMA1) undoes the compression and the
// filter in one pass, and each block goes to the destination as it comes out.
#include "transfer/archive_lzma_decoder.h"

#include <lzma.h>

#include <algorithm>
#include "base/kx_unique_handle.h"
#include "base/kx_write_all.h"
#include "transfer/local_file_io.h"

namespace {

// The LZMA properties byte is (pb * 5 + lp) * 9 + lc.
constexpr uint8_t kLargestPropertiesByte = (4 * 5 + 4) * 9 + 8;
constexpr uint8_t kBcjFilterByte = 1;
constexpr size_t kPropertiesSize = 5;  // properties byte and dictionary size
constexpr size_t kSizeFieldSize = 8;
// liblzma's decoder works with at least this much dictionary.
constexpr uint32_t kSmallestDictionary = 4096;

using LzmaStreamOwner = KX_unique_handle<lzma_stream*, lzma_end>;

// What the header says about the stream.
struct LzmaHeader {
    uint8_t properties;
    uint32_t dictionary;
    uint64_t size;
    bool size_known;
};

uint64_t LittleEndian(const uint8_t* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

int FailHeader(const UpdateArchiveManager7z* manager) {
    manager->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_LZMA, 12);
    return UPDATE_ERR_LZMA;
}

int FailData(const UpdateArchiveManager7z* manager) {
    manager->log.log(UPDATE_LOG_ERROR, UPDATE_ARCHIVE_LZMA_DATA_ERROR, 12);
    return UPDATE_ARCHIVE_LZMA_DATA_ERROR;
}

// Reads the properties and the size fields; false when the file ends before them.
bool ReadHeader(UpdateArchiveManager7z* manager, LzmaFile source, LzmaHeader* header) {
    uint8_t properties[kPropertiesSize];
    uint8_t size[kSizeFieldSize];
    if (!MyReadFileAndCheck(manager, source, properties, sizeof properties) ||
        !MyReadFileAndCheck(manager, source, size, sizeof size)) {
        return false;
    }
    header->properties = properties[0];
    header->dictionary = static_cast<uint32_t>(LittleEndian(properties + 1, 4));
    header->size_known = std::any_of(size, size + sizeof size, [](uint8_t b) { return b != 0xFF; });
    header->size = LittleEndian(size, sizeof size);
    return true;
}

// The dictionary the decoder needs: never more than the file it rebuilds, since nothing can refer
// back further than the start of the output. 0 when that is above the limit.
uint32_t NeededDictionary(const LzmaHeader& header) {
    uint64_t needed = std::max<uint32_t>(header.dictionary, 1);
    if (header.size_known) needed = std::min(needed, header.size);
    if (needed > UPDATE_ARCHIVE_LZMA_DICTIONARY_LIMIT) return 0;
    return std::max(static_cast<uint32_t>(needed), kSmallestDictionary);
}

// Fills the LZMA1 options from the header; false for a properties byte above the largest.
bool MakeOptions(const LzmaHeader& header, uint32_t dictionary, lzma_options_lzma* options) {
    if (header.properties > kLargestPropertiesByte) return false;
    *options = lzma_options_lzma{};
    options->dict_size = dictionary;
    options->lc = header.properties % 9u;
    options->lp = header.properties / 9u % 5u;
    options->pb = header.properties / 45u;
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = header.size_known ? static_cast<uint32_t>(header.size) : UINT32_MAX;
    options->ext_size_high =
        header.size_known ? static_cast<uint32_t>(header.size >> 32) : UINT32_MAX;
    return true;
}

// Runs the decoder over the rest of the source and writes what comes out. With a known size the
// output stops there (bytes after the stream are not read); with an unknown size the stream must
// end with its end marker.
int DecodeStream(UpdateArchiveManager7z* manager, lzma_stream* stream, LzmaFile source,
                 LzmaFile destination, const LzmaHeader& header) {
    uint64_t remaining = header.size;
    bool input_ended = false;
    for (;;) {
        if (header.size_known && remaining == 0) return UPDATE_OK;
        if (stream->avail_in == 0 && !input_ended) {
            stream->next_in = manager->input.data();
            stream->avail_in = MyReadFile(manager, source, manager->input.data(), kLzmaBufferSize);
            input_ended = stream->avail_in == 0;
        }
        size_t wanted = kLzmaBufferSize;
        if (header.size_known) wanted = static_cast<size_t>(std::min<uint64_t>(wanted, remaining));
        stream->next_out = manager->output.data();
        stream->avail_out = wanted;
        const lzma_ret result = lzma_code(stream, input_ended ? LZMA_FINISH : LZMA_RUN);
        const size_t produced = wanted - stream->avail_out;
        if (produced > 0) {
            if (!MyWriteFileAndCheck(manager, destination, manager->output.data(), produced)) {
                return UPDATE_ARCHIVE_LZMA_DATA_ERROR;
            }
            remaining -= produced;
        }
        switch (result) {
            case LZMA_OK:
                continue;
            case LZMA_STREAM_END:
                if (header.size_known && remaining != 0) return FailData(manager);
                return UPDATE_OK;
            case LZMA_MEM_ERROR:
                return UPDATE_ERR_NO_MEMORY;
            default:  // damaged data, or the input ended inside the stream
                return FailData(manager);
        }
    }
}

// Decodes the header that follows the filter byte (if any) and the stream after it.
int DecodeWithChain(UpdateArchiveManager7z* manager, LzmaFile source, LzmaFile destination,
                    bool filter) {
    LzmaHeader header{};
    if (!ReadHeader(manager, source, &header)) return FailHeader(manager);
    const uint32_t dictionary = NeededDictionary(header);
    lzma_options_lzma options;
    if (dictionary == 0 || !MakeOptions(header, dictionary, &options)) return FailHeader(manager);

    const lzma_filter bcj_chain[] = {{LZMA_FILTER_X86, nullptr},
                                     {LZMA_FILTER_LZMA1EXT, &options},
                                     {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_filter plain_chain[] = {{LZMA_FILTER_LZMA1EXT, &options},
                                       {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret started = lzma_raw_decoder(&stream, filter ? bcj_chain : plain_chain);
    const LzmaStreamOwner owner(&stream);
    if (started == LZMA_MEM_ERROR) return UPDATE_ERR_NO_MEMORY;
    // The remaining refusal is of the options: literal context and position bits above 4 together.
    if (started != LZMA_OK) return FailHeader(manager);
    return DecodeStream(manager, &stream, source, destination, header);
}

}  // namespace

int Decode(UpdateArchiveManager7z* manager, LzmaFile source, LzmaFile destination, bool filter) {
    return filter ? DecodeLzmaWithBcjFilter(manager, source, destination)
                  : DecodeLzma(manager, source, destination);
}

int DecodeLzmaWithBcjFilter(UpdateArchiveManager7z* manager, LzmaFile source,
                            LzmaFile destination) {
    uint8_t filter_byte = 0;
    if (!MyReadFileAndCheck(manager, source, &filter_byte, 1) || filter_byte != kBcjFilterByte) {
        return FailHeader(manager);
    }
    return DecodeWithChain(manager, source, destination, true);
}

int DecodeLzma(UpdateArchiveManager7z* manager, LzmaFile source, LzmaFile destination) {
    return DecodeWithChain(manager, source, destination, false);
}

size_t MyReadFile(UpdateArchiveManager7z* manager, LzmaFile file, uint8_t* buffer, size_t count) {
    if (count == 0) return 0;
    size_t got = 0;
    const int error = ReadLocalFile(file.fd, buffer, count, &got);
    if (error == 0) return got;
    LogLocalFileError(manager->log, UPDATE_ERR_ARCHIVE_IO, 1, file.path, error);
    return 0;
}

bool MyReadFileAndCheck(UpdateArchiveManager7z* manager, LzmaFile file, uint8_t* buffer,
                        size_t count) {
    return MyReadFile(manager, file, buffer, count) == count;
}

size_t MyWriteFile(UpdateArchiveManager7z* manager, LzmaFile file, const uint8_t* buffer,
                   size_t count) {
    if (count == 0) return 0;
    const int error = KX_write_all(file.fd, buffer, count);
    if (error == 0) return count;
    LogLocalFileError(manager->log, UPDATE_ERR_ARCHIVE_IO, 2, file.path, error);
    return 0;
}

bool MyWriteFileAndCheck(UpdateArchiveManager7z* manager, LzmaFile file, const uint8_t* buffer,
                         size_t count) {
    return MyWriteFile(manager, file, buffer, count) == count;
}
