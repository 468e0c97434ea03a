// KX_string: the base library's reference-counted, copy-on-write byte string.
//
// A value is a handle to one heap block (reference count, length, capacity, text). Copying a
// KX_string shares the block; every changing operation first gives the changed variable a block
// of its own, so a change never shows through another variable. Every variable starts as, and
// returns to, the static empty value KX_EMPTY_STRING. A "null value" (KX_string{nullptr}) exists
// only so that the C-style operations below can report their failure results for it.
//
// Operations that only read take the value; operations that change a variable take its address.
// Reference counts are plain integers: a value may be read from several threads, but variables
// that share one block must not be changed from two threads at once.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Layout of a string block. `text` holds capacity + 1 bytes; text[length] is always 0.
struct KX_string_block {
    int32_t refcount;   // -1 marks the static empty block, which is never counted or freed
    uint32_t length;    // bytes of text, without the terminator
    uint32_t capacity;  // text bytes the block can hold, without the terminator
    char text[4];       // really capacity + 1 bytes; four zero bytes in the empty block
};

// The static empty block shared by every empty string.
extern KX_string_block g_StringEmpty;

class KX_string {
public:
    constexpr KX_string() noexcept : block_(&g_StringEmpty) {}
    // The null value; only useful to exercise the operations' failure results.
    constexpr explicit KX_string(std::nullptr_t) noexcept : block_(nullptr) {}
    KX_string(const KX_string& other) noexcept;
    KX_string(KX_string&& other) noexcept;
    KX_string& operator=(const KX_string& other) noexcept;
    KX_string& operator=(KX_string&& other) noexcept;
    ~KX_string();

    // Convenience for C++ callers: a new value holding `text`.
    static KX_string from(std::string_view text);

    bool is_null() const noexcept { return block_ == nullptr; }
    // Text and length; "" and 0 for the null value.
    const char* c_str() const noexcept { return block_ != nullptr ? block_->text : ""; }
    uint32_t size() const noexcept { return block_ != nullptr ? block_->length : 0; }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {c_str(), size()}; }
    std::string str() const { return std::string(view()); }

    // Same text, byte for byte (a null value equals only another null value).
    friend bool operator==(const KX_string& a, const KX_string& b) noexcept;
    friend bool operator==(const KX_string& a, std::string_view b) noexcept;

    // Block access for the library's own operations.
    KX_string_block* block() const noexcept { return block_; }
    // Takes over one reference to `block` (which may be null).
    static KX_string adopt(KX_string_block* block) noexcept;
    // Gives up the block without releasing it; the variable becomes KX_EMPTY_STRING.
    KX_string_block* release() noexcept;

private:
    KX_string_block* block_;
};

// The shared empty value. Assigning it to a variable empties the variable.
inline const KX_string KX_EMPTY_STRING{};

// Returned by every search that finds nothing.
inline constexpr uint32_t KX_STRING_INVALID_INDEX = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------------------------
// Block management shared by the implementation files (not for callers outside the library).
namespace kx_string_detail {
// Capacity of a block made for a requested text size n: (n - n % 16) + 19.
uint32_t capacity_for(uint32_t n) noexcept;
// A new private block with length 0, made for n bytes; null when memory runs out.
KX_string_block* new_block(uint32_t n) noexcept;
// A new private block holding bytes [data, data + n).
KX_string_block* new_block_from(const char* data, uint32_t n) noexcept;
void retain(KX_string_block* block) noexcept;
void release(KX_string_block* block) noexcept;
// Gives the variable a block of its own (count 1); false when memory runs out.
bool make_private(KX_string* s) noexcept;
// Makes the variable private with room for `needed` text bytes. Growth is geometric so that
// appending byte by byte stays linear; the text is kept.
bool reserve_for_append(KX_string* s, uint32_t needed) noexcept;
// The variable takes `block` (one reference) and releases its old block.
void assign_block(KX_string* s, KX_string_block* block) noexcept;
// The text area of a block as a writable byte pointer (it runs past the declared array).
char* text_of(KX_string_block* block) noexcept;
// Sets the length and writes the terminator.
void set_length(KX_string_block* block, uint32_t length) noexcept;
}  // namespace kx_string_detail

// ---------------------------------------------------------------------------------------------
// Inspection (null values are accepted).
bool KX_string_is_empty(const KX_string& value);
uint32_t KX_string_get_len(const KX_string& value);
uint32_t KX_string_get_blen(const KX_string& value);
uint32_t KX_string_get_capacity(const KX_string& value);
const char* KX_string_get_cstr(const KX_string& value);
char KX_string_get_char(const KX_string& value, uint32_t i);

// Creation: each returns a new value the caller owns.
KX_string KX_string_from_cstr(const char* cstr);
KX_string KX_string_from_char(char ch, uint32_t n);
KX_string KX_string_make_copy(const KX_string& value);
KX_string KX_string_make_clone(const KX_string& value);
KX_string KX_string_get_left(const KX_string& value, uint32_t n);
KX_string KX_string_get_right(const KX_string& value, uint32_t n);
KX_string KX_string_get_substr(const KX_string& value, uint32_t start, uint32_t n);
KX_string KX_string_to_lower(const KX_string& value);
KX_string KX_string_to_upper(const KX_string& value);
KX_string KX_string_tok(const KX_string& value, const char* delimiters, KX_string* rest);

// Assignment and storage.
void KX_string_copy(KX_string* s, const KX_string& value);
bool KX_string_copy_cstr(KX_string* s, const char* cstr);
bool KX_string_clone(KX_string* s, const KX_string& value);
void KX_string_destroy(KX_string* s);
bool KX_string_clear(KX_string* s);
bool KX_string_alloc(KX_string* s, uint32_t n);
bool KX_string_shrink(KX_string* s);

// Appending.
bool KX_string_append(KX_string* s, const KX_string& value);
bool KX_string_appendn(KX_string* s, const KX_string& value, uint32_t offset, uint32_t n);
bool KX_string_append_cstr(KX_string* s, const char* cstr);
bool KX_string_append_cstrn(KX_string* s, const char* cstr, uint32_t offset, uint32_t n);
bool KX_string_append_char(KX_string* s, char ch, uint32_t n);
bool KX_string_append_char_buf(KX_string* s, const char* buffer, uint32_t n);

// Inserting (before the byte at pos).
bool KX_string_insert(KX_string* s, uint32_t pos, const KX_string& value);
bool KX_string_insertn(KX_string* s, uint32_t pos, const KX_string& value, uint32_t offset,
                       uint32_t n);
bool KX_string_insert_cstr(KX_string* s, uint32_t pos, const char* cstr);
bool KX_string_insert_cstrn(KX_string* s, uint32_t pos, const char* cstr, uint32_t offset,
                            uint32_t n);
bool KX_string_insert_char(KX_string* s, uint32_t pos, char ch);
bool KX_string_insert_charn(KX_string* s, uint32_t pos, char ch, uint32_t n);

// Removing.
bool KX_string_erase(KX_string* s, uint32_t pos, uint32_t n);
bool KX_string_removen(KX_string* s, uint32_t pos, uint32_t n);
bool KX_string_truncate(KX_string* s, uint32_t n);
bool KX_string_remove(KX_string* s, const KX_string& value, bool all);
bool KX_string_remove_cstr(KX_string* s, const char* cstr, bool all);
bool KX_string_trim_start_whitespaces(KX_string* s);
bool KX_string_trim_end_whitespaces(KX_string* s);

// Replacing.
bool KX_string_replacen(KX_string* s, uint32_t pos, uint32_t n, const KX_string& value);
bool KX_string_replacen_cstr(KX_string* s, uint32_t pos, uint32_t n, const char* cstr);
bool KX_string_replacen_charn(KX_string* s, uint32_t pos, uint32_t n, char ch, uint32_t count);
int KX_string_replace(KX_string* s, const KX_string& find, const KX_string& repl, bool all);
int KX_string_replace_cstr(KX_string* s, const char* find, const char* repl, bool all);
int KX_string_replace_char(KX_string* s, char ch_find, char ch_repl, bool all);
int KX_string_replace_control_chars(KX_string* s, char ch);
bool KX_string_set_char(KX_string* s, uint32_t i, char ch);

// Searching.
uint32_t KX_string_find(const KX_string& value, uint32_t start, const KX_string& needle);
uint32_t KX_string_find_cstr(const KX_string& value, uint32_t start, const char* cstr);
uint32_t KX_string_find_char(const KX_string& value, uint32_t start, char ch);
uint32_t KX_string_rfind(const KX_string& value, uint32_t start, const KX_string& needle);
uint32_t KX_string_rfind_cstr(const KX_string& value, uint32_t start, const char* cstr);
uint32_t KX_string_rfind_char(const KX_string& value, uint32_t start, char ch);
uint32_t KX_string_find_first_of(const KX_string& value, const KX_string& set, uint32_t start);
uint32_t KX_string_find_first_of_cstr(const KX_string& value, const char* set, uint32_t start);
uint32_t KX_string_find_first_not_of(const KX_string& value, const KX_string& set,
                                     uint32_t start);
uint32_t KX_string_find_first_not_of_cstr(const KX_string& value, const char* set,
                                          uint32_t start);
uint32_t KX_string_find_last_of(const KX_string& value, const KX_string& set, uint32_t start);
uint32_t KX_string_find_last_of_cstr(const KX_string& value, const char* set, uint32_t start);
uint32_t KX_string_find_last_not_of(const KX_string& value, const KX_string& set,
                                    uint32_t start);
uint32_t KX_string_find_last_not_of_cstr(const KX_string& value, const char* set,
                                         uint32_t start);
uint32_t KX_string_find_last_whitespace_from_end(const KX_string& value);
int KX_string_freq(const KX_string& value, char ch);
int KX_string_freq_cstr(const KX_string& value, const char* cstr);

// Comparing: equality tests, 0 when equal; never use them to sort.
int KX_string_cmp(const KX_string& a, const KX_string& b);
int KX_string_cmp_nocase(const KX_string& a, const KX_string& b);
int KX_string_cmp_cstr(const KX_string& value, const char* cstr);
int KX_string_cmp_cstr_nocase(const KX_string& value, const char* cstr);

// Case mapping in the variable's own block.
bool KX_string_make_lower(KX_string* s);
bool KX_string_make_upper(KX_string* s);

// Numbers (base 0: 0x prefix hexadecimal, leading 0 octal, else decimal).
bool KX_string_to_number(const KX_string& value, int32_t* out);
bool KX_string_to_int(const KX_string& value, int32_t* out);
bool KX_string_to_ulong(const KX_string& value, int64_t* out);
bool KX_string_to_int64(const KX_string& value, int64_t* out);
int KX_string_to_int64_base(const KX_string& value, int64_t* out, int64_t* end_index, int base);

// Formatting. The format must be a literal of the program, never text from outside.
bool KX_string_printf(KX_string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool KX_string_vprintf(KX_string* s, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
bool KX_string_nprintf(KX_string* s, uint32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool KX_string_vnprintf(KX_string* s, uint32_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Iteration: one-byte strings from a byte cursor.
uint32_t KX_string_it_start(const KX_string& value, uint32_t* cursor);
KX_string KX_string_it_next(const KX_string& value, uint32_t* cursor);
