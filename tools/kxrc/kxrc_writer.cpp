/*
 * Turns parsed messages into a resource image and stores it on disk. build_table lays out one
 * fixed 16-byte record per message number, followed by each message's data. build_resource
 * deflates that table and puts a 36-byte header in front of it. write_resource_file writes the
 * finished bytes through a temporary file.
 */
#include "kxrc_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace kxrc {
namespace {
constexpr uint32_t kRecordSize = 16;
constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kFormatVersion = 1;

// Appends value as four bytes, lowest byte first.
void put_le32(std::string* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(value >> shift));
}

// Overwrites four bytes in place, lowest byte first; offset + 4 must not exceed the string's size.
void set_le32(std::string* out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*out)[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}
}  // namespace

std::string build_table(const std::vector<Message>& messages) {
    uint32_t highest = 0;
    for (const Message& message : messages) highest = std::max(highest, message.number);
    // There is one record per number from 0 to the highest, so gaps keep all-zero records: for
    // numbers 0 and 2 the table starts with 3 records, 48 bytes. An empty list still gets one
    // record.
    const size_t records = messages.empty() ? 1 : static_cast<size_t>(highest) + 1;
    std::string table(records * kRecordSize, '\0');
    for (const Message& message : messages) {
        const size_t record = static_cast<size_t>(message.number) * kRecordSize;
        // The first field is where this message's data begins, which is the table size before
        // appending: 48 for the first message of the example above.
        set_le32(&table, record, static_cast<uint32_t>(table.size()));
        set_le32(&table, record + 4, utf8_length(message.text));
        set_le32(&table, record + 8, static_cast<uint32_t>(message.text.size()));
        set_le32(&table, record + 12, message.argument_count);
        table += message.text;
        for (const Insertion& insertion : message.insertions) {
            put_le32(&table, insertion.argument);
            put_le32(&table, insertion.position);
        }
        // Argument numbers start at 1, so a zero word ends the insertion list.
        put_le32(&table, 0);
    }
    return table;
}

bool build_resource(const std::vector<Message>& messages, std::string* resource) {
    const std::string table = build_table(messages);
    // compressBound is the worst case for this input; the buffer is cut to the real size once
    // compress2 reports it.
    uLongf packed_size = compressBound(table.size());
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(table.data()), table.size(),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return false;
    }
    packed.resize(packed_size);
    uint32_t highest = 0;
    for (const Message& message : messages) highest = std::max(highest, message.number);

    // The header is 4 magic bytes, the version, the highest number, then two entries of offset,
    // packed size and inflated size. That makes 3 × 4 + 2 × 12 = 36 bytes, equal to kHeaderSize,
    // so both entries point at the packed data right after the header.
    resource->clear();
    resource->append("\0KXR", 4);
    put_le32(resource, kFormatVersion);
    put_le32(resource, highest);
    for (int copy = 0; copy < 2; ++copy) {
        put_le32(resource, kHeaderSize);
        put_le32(resource, static_cast<uint32_t>(packed.size()));
        put_le32(resource, static_cast<uint32_t>(table.size()));
    }
    *resource += packed;
    return true;
}

bool write_resource_file(const std::string& path, const std::string& resource, std::string* error) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(resource.data(), static_cast<std::streamsize>(resource.size()));
        // Closing before the check flushes buffered bytes, so a write that fails late is still
        // caught.
        out.close();
        if (!out) {
            *error = "cannot write " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    // Renaming only after a complete write leaves any file already at path untouched when writing
    // fails.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot rename " + temporary + " to " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kxrc
