// The string block, sharing and releasing, inspection, creation, storage and appending.
#include "base/kx_string.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

// The shared block behind empty values. Its refcount of -1 marks it as static, so retain and
// release leave it alone, and make_private copies it before any write.
KX_string_block g_StringEmpty = {-1, 0, 0, {0, 0, 0, 0}};

namespace kx_string_detail {
namespace {

// The bytes that come before the text, so a block of B bytes has B - kHeaderBytes bytes left for
// text.
constexpr uint32_t kHeaderBytes = offsetof(KX_string_block, text);
// Largest request a block can be made for without the size overflowing 32 bits.
constexpr uint32_t kMaxRequest = std::numeric_limits<uint32_t>::max() - 64;

// Rounds n down to a multiple of 16 and adds 32: n = 20 gives 48 bytes, and n = 15 gives 32.
size_t bytes_for(uint32_t n) { return size_t{n - n % 16} + 32; }

}  // namespace

char* text_of(KX_string_block* block) noexcept {
    return reinterpret_cast<char*>(block) + kHeaderBytes;
}

// Matches bytes_for: n = 20 gives capacity 35, and n = 15 gives 19. Since n % 16 is at most 15,
// the capacity is always at least n + 4.
uint32_t capacity_for(uint32_t n) noexcept { return (n - n % 16) + 19; }

KX_string_block* new_block(uint32_t n) noexcept {
    // Larger requests are refused so that bytes_for and capacity_for stay within 32 bits.
    if (n > kMaxRequest) return nullptr;
    auto* block = static_cast<KX_string_block*>(std::malloc(bytes_for(n)));
    if (block == nullptr) return nullptr;
    block->refcount = 1;
    block->length = 0;
    block->capacity = capacity_for(n);
    // A new block holds an empty, terminated text, so c_str() is valid before anything is written.
    text_of(block)[0] = '\0';
    return block;
}

KX_string_block* new_block_from(const char* data, uint32_t n) noexcept {
    KX_string_block* block = new_block(n);
    if (block == nullptr) return nullptr;
    // data must hold n bytes; set_length then writes the terminator after them.
    if (n > 0) std::memcpy(text_of(block), data, n);
    set_length(block, n);
    return block;
}

void retain(KX_string_block* block) noexcept {
    // Adds one reference for a new holder; null and static blocks (refcount -1) are left
    // unchanged.
    if (block != nullptr && block->refcount != -1) ++block->refcount;
}

void release(KX_string_block* block) noexcept {
    // The static block is named as well so that the compiler can see it is never freed.
    if (block == nullptr || block == &g_StringEmpty || block->refcount == -1) return;
    // The last reference frees the block.
    if (--block->refcount == 0) std::free(block);
}

void set_length(KX_string_block* block, uint32_t length) noexcept {
    block->length = length;
    // Every length change goes through here so the text stays terminated; length must not exceed
    // the capacity, and the byte after the capacity is kept for the terminator.
    text_of(block)[length] = '\0';
}

void assign_block(KX_string* s, KX_string_block* block) noexcept {
    // The moved-in value carries the block's one reference, and move assignment releases the old
    // block of s.
    KX_string taken = KX_string::adopt(block);
    *s = std::move(taken);
}

bool make_private(KX_string* s) noexcept {
    KX_string_block* block = s->block();
    if (block == nullptr) return false;
    // A block held only by s can be written in place.
    if (block->refcount == 1) return true;
    // The empty block and shared blocks get a copy with the same length and capacity.
    KX_string_block* own = static_cast<KX_string_block*>(
        std::malloc(size_t{kHeaderBytes} + size_t{block->capacity} + 1));
    if (own == nullptr) return false;
    own->refcount = 1;
    own->capacity = block->capacity;
    std::memcpy(text_of(own), text_of(block), size_t{block->length} + 1);
    own->length = block->length;
    assign_block(s, own);
    return true;
}

// Resizes a private block in place so that it is made for n bytes.
static bool resize_private(KX_string* s, uint32_t n) noexcept {
    KX_string_block* old_block = s->block();
    // Only a block this variable owns alone may move; naming the static block lets the
    // compiler see that it is never handed to realloc.
    if (old_block == &g_StringEmpty || old_block->refcount != 1) return false;
    auto* grown = static_cast<KX_string_block*>(std::realloc(old_block, bytes_for(n)));
    if (grown == nullptr) return false;
    grown->capacity = capacity_for(n);
    (void)s->release();  // the old pointer is gone; adopt the resized block in its place
    assign_block(s, grown);
    return true;
}

// Replaces a shared or empty block by a private one made for n that keeps the text.
static bool unshare_for(KX_string* s, uint32_t n) noexcept {
    KX_string_block* block = s->block();
    // The new block is never smaller than the text it must hold; assign_block gives back the old
    // reference, lowering the count the other holders share.
    KX_string_block* own = new_block(std::max(n, block->length));
    if (own == nullptr) return false;
    std::memcpy(text_of(own), text_of(block), size_t{block->length} + 1);
    own->length = block->length;
    assign_block(s, own);
    return true;
}

bool reserve_for_append(KX_string* s, uint32_t needed) noexcept {
    KX_string_block* block = s->block();
    if (block == nullptr) return false;
    if (block->refcount != 1) {
        // When the shared block is already large enough, a copy with the same capacity is
        // sufficient.
        if (block->capacity >= needed) return make_private(s);
        return unshare_for(s, needed);
    }
    if (block->capacity >= needed) return true;
    // Grow by half again so that a long run of small appends costs amortised constant time.
    const uint32_t geometric = block->capacity + block->capacity / 2;
    // kMaxRequest caps the geometric step so the target stays within the 32-bit limit.
    const uint32_t target = std::max(needed, std::min(geometric, kMaxRequest));
    return resize_private(s, target);
}

}  // namespace kx_string_detail

using namespace kx_string_detail;

// ---------------------------------------------------------------------------------------------
// The value type.

KX_string::KX_string(const KX_string& other) noexcept : block_(other.block_) { retain(block_); }

KX_string::KX_string(KX_string&& other) noexcept : block_(other.block_) {
    // The moved-from value is left on the static empty block, so it stays usable and its
    // destructor does nothing.
    other.block_ = &g_StringEmpty;
}

KX_string& KX_string::operator=(const KX_string& other) noexcept {
    // When both already name the same block nothing changes, so no release can free the block
    // before it is retained.
    if (block_ != other.block_) {
        retain(other.block_);
        kx_string_detail::release(block_);
        block_ = other.block_;
    }
    return *this;
}

KX_string& KX_string::operator=(KX_string&& other) noexcept {
    // A self-move does nothing. Otherwise the old block is released and the source is left on the
    // static empty block.
    if (this != &other) {
        kx_string_detail::release(block_);
        block_ = other.block_;
        other.block_ = &g_StringEmpty;
    }
    return *this;
}

KX_string::~KX_string() { kx_string_detail::release(block_); }

KX_string KX_string::from(std::string_view text) {
    // Empty text gives the default value without allocating, and so does text longer than
    // kMaxRequest; a failed allocation also ends the same way.
    if (text.empty() || text.size() > kx_string_detail::kMaxRequest) return KX_string();
    KX_string_block* block = new_block_from(text.data(), static_cast<uint32_t>(text.size()));
    return block != nullptr ? adopt(block) : KX_string();
}

KX_string KX_string::adopt(KX_string_block* block) noexcept {
    // The block pointer is stored as it is, without retain, so the caller's reference passes to
    // the new value.
    KX_string value(nullptr);
    value.block_ = block;
    return value;
}

KX_string_block* KX_string::release() noexcept {
    KX_string_block* block = block_;
    // Hands the reference to the caller and leaves the value on the static empty block.
    block_ = &g_StringEmpty;
    return block;
}

bool operator==(const KX_string& a, const KX_string& b) noexcept {
    // Two null values are equal, and a null value equals nothing else.
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    return a.view() == b.view();
}

bool operator==(const KX_string& a, std::string_view b) noexcept {
    // A null value never equals a view, not even an empty one.
    return !a.is_null() && a.view() == b;
}

// ---------------------------------------------------------------------------------------------
// Inspection.

bool KX_string_is_empty(const KX_string& value) { return value.is_null() || value.size() == 0; }

uint32_t KX_string_get_len(const KX_string& value) {
    // A null value gives KX_STRING_INVALID_INDEX rather than 0, so callers can tell a null value
    // from an empty one.
    return value.is_null() ? KX_STRING_INVALID_INDEX : value.size();
}

uint32_t KX_string_get_blen(const KX_string& value) { return KX_string_get_len(value); }

uint32_t KX_string_get_capacity(const KX_string& value) {
    return value.is_null() ? KX_STRING_INVALID_INDEX : value.block()->capacity;
}

const char* KX_string_get_cstr(const KX_string& value) {
    return value.is_null() ? nullptr : value.c_str();
}

char KX_string_get_char(const KX_string& value, uint32_t i) {
    // An index at or past the size gives '\0'.
    return i < value.size() ? value.c_str()[i] : '\0';
}

// ---------------------------------------------------------------------------------------------
// Creation.

KX_string KX_string_from_cstr(const char* cstr) {
    if (cstr == nullptr) return KX_string();
    return KX_string::from(cstr);
}

KX_string KX_string_from_char(char ch, uint32_t n) {
    KX_string result;
    // The characters go through append, which refuses n of zero; the result then stays the default
    // value.
    KX_string_append_char(&result, ch, n);
    return result;
}

KX_string KX_string_make_copy(const KX_string& value) {
    if (KX_string_is_empty(value)) return KX_string();
    // Shares the block, with the copy raising its count; empty input gives a default value.
    return value;
}

KX_string KX_string_make_clone(const KX_string& value) {
    if (KX_string_is_empty(value)) return KX_string();
    // Makes a new block holding the same bytes, so writes to one value never reach the other.
    return KX_string::from(value.view());
}

// ---------------------------------------------------------------------------------------------
// Assignment and storage.

void KX_string_copy(KX_string* s, const KX_string& value) {
    // A null target or a null source leaves s unchanged. An empty source resets s to the default
    // value instead of sharing its block.
    if (s == nullptr || s->is_null() || value.is_null()) return;
    if (value.size() == 0) {
        *s = KX_string();
        return;
    }
    *s = value;
}

bool KX_string_copy_cstr(KX_string* s, const char* cstr) {
    if (s == nullptr || s->is_null() || cstr == nullptr) return false;
    // The text may be the variable's own: this reference keeps its bytes while s is emptied.
    const KX_string keep = *s;
    KX_string_clear(s);
    return KX_string_append_cstr(s, cstr);
}

bool KX_string_clone(KX_string* s, const KX_string& value) {
    if (s == nullptr || s->is_null() || value.is_null()) return false;
    // source holds its own reference, so its bytes survive the reset of s.
    const KX_string source = value;  // value may be the very variable that is released here
    *s = KX_string();
    // An empty source leaves s at the default value and counts as success.
    if (source.size() == 0) return true;
    KX_string_block* block = new_block_from(source.c_str(), source.size());
    if (block == nullptr) return false;
    assign_block(s, block);
    return true;
}

void KX_string_destroy(KX_string* s) {
    if (s == nullptr) return;
    *s = KX_string();
}

bool KX_string_clear(KX_string* s) {
    if (s == nullptr || s->is_null()) return false;
    // A value that is already empty needs no write; a shared or static block would otherwise be
    // copied only to be emptied.
    if (s->size() == 0) return true;
    if (!make_private(s)) return false;
    // Clearing keeps the capacity; only the length and the terminator change.
    set_length(s->block(), 0);
    return true;
}

bool KX_string_alloc(KX_string* s, uint32_t n) {
    if (s == nullptr || s->is_null()) return false;
    // The test is strictly greater, so a capacity equal to n still grows.
    if (s->block()->capacity > n) return true;
    if (n > kMaxRequest) return false;
    // The empty value and shared blocks get a new block; a private block grows in place.
    if (s->block()->refcount == 1) return resize_private(s, n);
    // The new block is made for at least n and at least the current length; other holders keep the
    // old block.
    return unshare_for(s, n);
}

bool KX_string_shrink(KX_string* s) {
    if (s == nullptr || s->is_null()) return false;
    const uint32_t length = s->size();
    // An empty text is reset to the default value, which releases any capacity it held.
    if (length == 0) {
        *s = KX_string();
        return true;
    }
    // A fresh block sized for the length alone, with the old reference released by assign_block.
    // Example: a 5-byte text with capacity 67 moves to a block with capacity 19.
    KX_string_block* block = new_block_from(s->c_str(), length);
    if (block == nullptr) return false;
    assign_block(s, block);
    return s->size() == length;
}

// ---------------------------------------------------------------------------------------------
// Appending.

namespace {

// Appends up to `count` bytes of `source` (of `source_length` bytes) starting at `offset`.
bool append_bytes(KX_string* s, const char* source, uint32_t source_length, uint32_t offset,
                  uint32_t count) {
    if (s == nullptr || s->is_null() || source == nullptr) return false;
    // Nothing to append counts as success: an empty source, or an offset at or past its end.
    if (source_length == 0 || offset >= source_length) return true;
    // Example: source_length 10, offset 7 and count 5 are cut to a count of 3.
    count = std::min(count, source_length - offset);
    if (count == 0) return true;
    const uint32_t length = s->size();
    // Keeps length + count within kMaxRequest, so reserve_for_append never asks for more than
    // new_block accepts.
    if (count > UINT32_MAX - 64 - length) return false;
    // A source inside s's own block must outlive a reallocation of that block.
    const char* own_text = s->c_str();
    const bool aliased = source >= own_text && source <= own_text + s->block()->capacity;
    // With a second reference the block cannot be resized in place, so reserve_for_append makes a
    // copy instead and the old bytes stay alive for the memmove.
    const KX_string keep = aliased ? *s : KX_string();
    if (!reserve_for_append(s, length + count)) return false;
    std::memmove(text_of(s->block()) + length, source + offset, count);
    set_length(s->block(), length + count);
    return true;
}

uint32_t cstr_length(const char* cstr) {
    const size_t length = std::strlen(cstr);
    // Longer texts are cut to kMaxRequest bytes, the most a block can hold.
    return length > UINT32_MAX - 64 ? UINT32_MAX - 64 : static_cast<uint32_t>(length);
}

}  // namespace

bool KX_string_append(KX_string* s, const KX_string& value) {
    if (value.is_null()) return false;
    // A null value is refused here; the checks on s follow in append_bytes.
    return append_bytes(s, value.c_str(), value.size(), 0, value.size());
}

bool KX_string_appendn(KX_string* s, const KX_string& value, uint32_t offset, uint32_t n) {
    if (value.is_null()) return false;
    return append_bytes(s, value.c_str(), value.size(), offset, n);
}

bool KX_string_append_cstr(KX_string* s, const char* cstr) {
    if (cstr == nullptr) return false;
    const uint32_t length = cstr_length(cstr);
    // The whole C string is appended, with its length clamped by cstr_length.
    return append_bytes(s, cstr, length, 0, length);
}

bool KX_string_append_cstrn(KX_string* s, const char* cstr, uint32_t offset, uint32_t n) {
    if (cstr == nullptr) return false;
    return append_bytes(s, cstr, cstr_length(cstr), offset, n);
}

bool KX_string_append_char(KX_string* s, char ch, uint32_t n) {
    // Unlike the byte appends, an n of zero is refused.
    if (s == nullptr || s->is_null() || n == 0) return false;
    const uint32_t length = s->size();
    if (n > UINT32_MAX - 64 - length) return false;
    if (!reserve_for_append(s, length + n)) return false;
    // ch is converted to unsigned char before memset fills n bytes with it.
    std::memset(text_of(s->block()) + length, static_cast<unsigned char>(ch), n);
    set_length(s->block(), length + n);
    return true;
}

bool KX_string_append_char_buf(KX_string* s, const char* buffer, uint32_t n) {
    if (buffer == nullptr) return false;
    // The n bytes are taken as they are, zero bytes included; the buffer is not searched for a
    // terminator.
    return append_bytes(s, buffer, n, 0, n);
}
