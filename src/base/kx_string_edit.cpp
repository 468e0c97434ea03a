// Changing a KX_string in place: inserting, removing, trimming and replacing ranges and bytes.
#include <algorithm>
#include <cstring>

#include "base/kx_cstring.h"
#include "base/kx_string.h"

using namespace kx_string_detail;

namespace {

// The largest text a block can be made for (as the core's appends).
constexpr uint32_t kMaxText = UINT32_MAX - 64;

bool is_usable(const KX_string* s) { return s != nullptr && !s->is_null(); }

uint32_t cstr_length(const char* cstr) {
    return static_cast<uint32_t>(std::min<size_t>(std::strlen(cstr), kMaxText));
}

// The variable takes a fresh block holding head + middle + tail (the empty value when all three
// are empty). The pieces may lie inside the variable's old block: they are copied before it goes.
bool assign_joined(KX_string* s, std::string_view head, std::string_view middle,
                   std::string_view tail) {
    const size_t total = head.size() + middle.size() + tail.size();
    if (total > kMaxText) return false;
    if (total == 0) {
        *s = KX_string();
        return true;
    }
    KX_string_block* block = new_block(static_cast<uint32_t>(total));
    if (block == nullptr) return false;
    char* text = text_of(block);
    for (const std::string_view piece : {head, middle, tail}) {
        if (piece.empty()) continue;  // an empty view may carry a null pointer
        std::memcpy(text, piece.data(), piece.size());
        text += piece.size();
    }
    set_length(block, static_cast<uint32_t>(total));
    assign_block(s, block);
    return true;
}

// Inserts up to `count` bytes of `source` from `offset` before the byte at pos (a position
// beyond the text inserts at its end). An empty target stays empty.
bool insert_bytes(KX_string* s, uint32_t pos, const char* source, uint32_t source_length,
                  uint32_t offset, uint32_t count) {
    if (!is_usable(s) || source == nullptr) return false;
    if (offset >= source_length) return true;
    count = std::min(count, source_length - offset);
    const uint32_t length = s->size();
    if (length == 0 || count == 0) return true;
    if (count > kMaxText - length) return false;
    pos = std::min(pos, length);
    // A source inside the variable's own block must survive the block being replaced.
    const char* own_text = s->c_str();
    const bool aliased = source >= own_text && source <= own_text + s->block()->capacity;
    const KX_string keep = aliased ? *s : KX_string();
    if (!reserve_for_append(s, length + count)) return false;
    char* text = text_of(s->block());
    std::memmove(text + pos + count, text + pos, length - pos);
    std::memcpy(text + pos, source + offset, count);
    set_length(s->block(), length + count);
    return true;
}

// Replaces the min(n, length - pos) bytes at pos by `source`; nothing happens for an empty
// target, a position beyond the text or n = 0.
bool replace_range(KX_string* s, uint32_t pos, uint32_t n, std::string_view source) {
    if (!is_usable(s)) return false;
    const std::string_view text = s->view();
    if (pos >= text.size() || n == 0) return true;
    const uint32_t count = std::min(n, s->size() - pos);
    return assign_joined(s, text.substr(0, pos), source, text.substr(pos + count));
}

// Replaces occurrences of `find` by `repl` from left to right, resuming after each inserted
// text; the result is built in one new block. Returns the count, or -1 when memory runs out.
int replace_text(KX_string* s, std::string_view find, std::string_view repl, bool all) {
    if (!is_usable(s)) return -1;
    if (find.empty() || repl.empty()) return 0;
    const KX_string original = *s;  // keeps the text (and find or repl inside it) alive
    const std::string_view text = original.view();

    size_t matches = 0;
    size_t tail_start = 0;
    for (size_t at = text.find(find); at != std::string_view::npos;
         at = text.find(find, tail_start)) {
        ++matches;
        tail_start = at + find.size();
        if (!all || tail_start >= text.size()) break;
    }
    if (matches == 0) return 0;
    const size_t total = text.size() - matches * find.size() + matches * repl.size();
    if (total > kMaxText) return -1;
    KX_string_block* block = new_block(static_cast<uint32_t>(total));
    if (block == nullptr) return -1;

    char* out = text_of(block);
    size_t from = 0;
    for (size_t done = 0; done < matches; ++done) {
        const size_t at = text.find(find, from);
        std::memcpy(out, text.data() + from, at - from);
        out += at - from;
        std::memcpy(out, repl.data(), repl.size());
        out += repl.size();
        from = at + find.size();
    }
    std::memcpy(out, text.data() + from, text.size() - from);
    set_length(block, static_cast<uint32_t>(total));
    assign_block(s, block);
    return static_cast<int>(matches);
}

bool remove_text(KX_string* s, std::string_view needle, bool all) {
    if (!is_usable(s) || needle.empty()) return false;
    const KX_string keep_needle = *s;  // the needle may be the variable's own text
    do {
        const size_t at = s->view().find(needle);
        if (at == std::string_view::npos) break;
        if (!KX_string_erase(s, static_cast<uint32_t>(at), static_cast<uint32_t>(needle.size()))) {
            return false;
        }
    } while (all);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Inserting.

bool KX_string_insert(KX_string* s, uint32_t pos, const KX_string& value) {
    if (value.is_null()) return false;
    return insert_bytes(s, pos, value.c_str(), value.size(), 0, value.size());
}

bool KX_string_insertn(KX_string* s, uint32_t pos, const KX_string& value, uint32_t offset,
                       uint32_t n) {
    if (value.is_null()) return false;
    return insert_bytes(s, pos, value.c_str(), value.size(), offset, n);
}

bool KX_string_insert_cstr(KX_string* s, uint32_t pos, const char* cstr) {
    if (cstr == nullptr) return false;
    const uint32_t length = cstr_length(cstr);
    return insert_bytes(s, pos, cstr, length, 0, length);
}

bool KX_string_insert_cstrn(KX_string* s, uint32_t pos, const char* cstr, uint32_t offset,
                            uint32_t n) {
    if (cstr == nullptr) return false;
    return insert_bytes(s, pos, cstr, cstr_length(cstr), offset, n);
}

bool KX_string_insert_char(KX_string* s, uint32_t pos, char ch) {
    return insert_bytes(s, pos, &ch, 1, 0, 1);
}

bool KX_string_insert_charn(KX_string* s, uint32_t pos, char ch, uint32_t n) {
    if (!is_usable(s)) return false;
    if (n == 0 || s->empty()) return true;
    if (n > kMaxText - s->size()) return false;
    pos = std::min(pos, s->size());
    const std::string_view text = s->view();
    // Built as one new block: the repeated byte has no source text to insert from.
    KX_string_block* block = new_block(s->size() + n);
    if (block == nullptr) return false;
    char* out = text_of(block);
    std::memcpy(out, text.data(), pos);
    std::memset(out + pos, static_cast<unsigned char>(ch), n);
    std::memcpy(out + pos + n, text.data() + pos, text.size() - pos);
    set_length(block, s->size() + n);
    assign_block(s, block);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Removing.

bool KX_string_erase(KX_string* s, uint32_t pos, uint32_t n) { return replace_range(s, pos, n, {}); }

bool KX_string_removen(KX_string* s, uint32_t pos, uint32_t n) { return KX_string_erase(s, pos, n); }

bool KX_string_truncate(KX_string* s, uint32_t n) {
    if (!is_usable(s)) return false;
    if (n >= s->size()) return true;
    return KX_string_erase(s, n, s->size() - n);
}

bool KX_string_remove(KX_string* s, const KX_string& value, bool all) {
    if (value.is_null()) return false;
    return remove_text(s, value.view(), all);
}

bool KX_string_remove_cstr(KX_string* s, const char* cstr, bool all) {
    if (cstr == nullptr) return false;
    return remove_text(s, cstr, all);
}

bool KX_string_trim_start_whitespaces(KX_string* s) {
    if (!is_usable(s)) return false;
    const std::string_view text = s->view();
    uint32_t count = 0;
    while (count < text.size() && KX_isspace_posix(static_cast<unsigned char>(text[count]))) {
        ++count;
    }
    return KX_string_erase(s, 0, count);
}

bool KX_string_trim_end_whitespaces(KX_string* s) {
    if (!is_usable(s)) return false;
    const std::string_view text = s->view();
    uint32_t keep = s->size();
    while (keep > 0 && KX_isspace_posix(static_cast<unsigned char>(text[keep - 1]))) --keep;
    return KX_string_truncate(s, keep);
}

// ---------------------------------------------------------------------------------------------
// Replacing.

bool KX_string_replacen(KX_string* s, uint32_t pos, uint32_t n, const KX_string& value) {
    if (value.is_null()) return false;
    return replace_range(s, pos, n, value.view());
}

bool KX_string_replacen_cstr(KX_string* s, uint32_t pos, uint32_t n, const char* cstr) {
    if (cstr == nullptr) return false;
    return replace_range(s, pos, n, std::string_view(cstr, cstr_length(cstr)));
}

bool KX_string_replacen_charn(KX_string* s, uint32_t pos, uint32_t n, char ch, uint32_t count) {
    if (!is_usable(s)) return false;
    if (pos >= s->size() || n == 0) return true;
    if (count > kMaxText) return false;
    KX_string repeated;
    if (count > 0 && !KX_string_append_char(&repeated, ch, count)) return false;
    return replace_range(s, pos, n, repeated.view());
}

int KX_string_replace(KX_string* s, const KX_string& find, const KX_string& repl, bool all) {
    if (find.is_null() || repl.is_null()) return -1;
    // Own references: find or repl may be the very variable that changes.
    const KX_string find_text = find;
    const KX_string repl_text = repl;
    return replace_text(s, find_text.view(), repl_text.view(), all);
}

int KX_string_replace_cstr(KX_string* s, const char* find, const char* repl, bool all) {
    if (find == nullptr || repl == nullptr) return -1;
    return replace_text(s, find, repl, all);
}

int KX_string_replace_char(KX_string* s, char ch_find, char ch_repl, bool all) {
    if (!is_usable(s)) return -1;
    if (ch_find == '\0' || ch_repl == '\0') return 0;  // as an empty find or replacement text
    const size_t first = s->view().find(ch_find);
    if (first == std::string_view::npos) return 0;
    if (!make_private(s)) return -1;
    char* text = text_of(s->block());
    int count = 0;
    for (size_t i = first; i < s->size(); ++i) {
        if (text[i] != ch_find) continue;
        text[i] = ch_repl;
        ++count;
        if (!all) break;
    }
    return count;
}

int KX_string_replace_control_chars(KX_string* s, char ch) {
    if (!is_usable(s)) return -1;
    const auto is_control = [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value >= 1 && value <= 31;
    };
    if (ch == '\0' || is_control(ch)) return -1;
    const std::string_view text = s->view();
    const auto count = std::count_if(text.begin(), text.end(), is_control);
    if (count == 0) return 0;
    if (!make_private(s)) return -1;
    char* own = text_of(s->block());
    std::replace_if(own, own + s->size(), is_control, ch);
    return static_cast<int>(count);
}

bool KX_string_set_char(KX_string* s, uint32_t i, char ch) {
    if (!is_usable(s) || i >= s->size()) return false;
    if (!make_private(s)) return false;
    text_of(s->block())[i] = ch;
    return true;
}
