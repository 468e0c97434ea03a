/*
 * Keeps the map as a vector of pairs searched linearly by FindKey, which both adding in mode 0 and
 * variable expansion rely on. Expansion works on a std::string copy: it finds the first %NAME%,
 * looks the name up and replaces every occurrence, round after round under the round and length
 * bounds, then writes the result back into *text. The map is also copied into a public block
 * allocated with UpdcomUtilsMalloc, whose texts are freed with UpdcomUtilsFree.
 */
#include "common/string_map.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/kx_no_memory.h"
#include "common/text_util.h"
#include "common/update_codes.h"

int UpdcomStringMapInit(UpdcomStringMap** map) {
    if (map == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        *map = std::make_unique<UpdcomStringMap>().release();
        return UPDATE_OK;
    });
}

int UpdcomStringMapUninit(UpdcomStringMap** map) {
    if (map == nullptr || *map == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::unique_ptr<UpdcomStringMap> owned(*map);
    *map = nullptr;
    return UPDATE_OK;
}

int UpdcomStringMapClear(UpdcomStringMap* map) {
    if (map == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    map->elements.clear();
    return UPDATE_OK;
}

int UpdcomStringMapFindKey(UpdcomStringMap* map, const KX_string& key,
                           UpdcomStringMapElement** element) {
    if (map == nullptr || element == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // The first pair in insertion order wins, so a later duplicate added in mode 1 is never found.
    for (UpdcomStringMapElement& pair : map->elements) {
        if (pair.key == key) {
            *element = &pair;
            return UPDATE_OK;
        }
    }
    return UPDATE_ERR_INVALID_ARGUMENT;
}

int UpdcomStringMapAddElement(UpdcomStringMap* map, const KX_string& key, const KX_string& value,
                              uint8_t mode, uint8_t append) {
    if (map == nullptr || key.is_null() || value.is_null()) return UPDATE_ERR_INVALID_ARGUMENT;
    if (mode != UPDCOM_STRMAP_ADD_OR_UPDATE && mode != UPDCOM_STRMAP_ADD_ALWAYS) return UPDATE_OK;
    // The guard's failure value here is 556, so lack of memory is reported like a bad argument.
    return KX_guard_no_memory(UPDATE_ERR_INVALID_ARGUMENT, [&] {
        UpdcomStringMapElement* existing = nullptr;
        if (mode == UPDCOM_STRMAP_ADD_OR_UPDATE &&
            UpdcomStringMapFindKey(map, key, &existing) == UPDATE_OK) {
            // Checked before `append`, so an empty value never replaces an existing one.
            if (value.empty()) return UPDATE_OK;
            if (append == 0) {
                existing->value = value;
                return UPDATE_OK;
            }
            // With append, old "a" and new "b" become "a,b".
            std::string joined(existing->value.view());
            joined += ',';
            joined += value.view();
            return updcom_detail::assign(&existing->value, joined) ? UPDATE_OK
                                                                   : UPDATE_ERR_INVALID_ARGUMENT;
        }
        // push_back may move every pair, so element pointers got from FindKey earlier must not be
        // kept across an add.
        map->elements.push_back({key, value});
        return UPDATE_OK;
    });
}

namespace {

// The name of the first variable of `text`, or false when the text holds no "%".
bool first_variable(std::string_view text, std::string_view* name) {
    // "x%A%y" gives "A"; "50%" gives the empty name, as does "%%".
    const size_t open = text.find('%');
    if (open == std::string_view::npos) return false;
    const size_t close = text.find('%', open + 1);
    *name = close == std::string_view::npos ? text.substr(open + 1)
                                            : text.substr(open + 1, close - open - 1);
    return true;
}

// `text` with every `pattern` replaced by `value`; false when the result would exceed the bound.
bool replace_all(std::string& text, std::string_view pattern, std::string_view value) {
    size_t occurrences = 0;
    // Searching from at + 1 also counts overlapping matches, which can only overestimate the
    // growth.
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) {
        ++occurrences;
    }
    // A 10-character text with three "%A%" and a 100-character value would grow to 10 + 3 * 97 =
    // 301; only a result above 1 MiB is refused.
    if (value.size() > pattern.size() &&
        text.size() + occurrences * (value.size() - pattern.size()) > UPDCOM_MAX_EXPANDED_LENGTH) {
        return false;
    }
    std::string result;
    size_t from = 0;
    // Continuing from the end of the last match replaces non-overlapping occurrences from left to
    // right.
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
        result.append(text, from, at - from);
        result += value;
        from = at + pattern.size();
    }
    result.append(text, from);
    text = std::move(result);
    return true;
}

}  // namespace

int UpdcomStringMapReplaceVariable(UpdcomStringMap* map, KX_string* text, KX_string* name) {
    if (map == nullptr || text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        std::string expanded(text->view());
        auto stop = [&](std::string_view variable) {
            updcom_detail::assign(text, expanded);
            if (name != nullptr) updcom_detail::assign(name, variable);
            return UPDATE_ERR_UNDEFINED_VARIABLE;
        };
        std::string_view variable;
        // Each round rescans from the start, since a value may hold further variables: with A =
        // "%B%x" and B = "y", "%A%-%A%" becomes "%B%x-%B%x" and then "yx-yx".
        for (int round = 0; first_variable(expanded, &variable); ++round) {
            // A copy, because `variable` views into `expanded`, which replace_all rewrites.
            const std::string current(variable);
            // Reached only after 1024 substitutions with a variable still left, as a
            // self-referring value causes.
            if (round == UPDCOM_MAX_EXPANSION_ROUNDS) return stop(current);
            UpdcomStringMapElement* pair = nullptr;
            if (UpdcomStringMapFindKey(map, KX_string::from(current), &pair) != UPDATE_OK) {
                return stop(current);
            }
            if (!replace_all(expanded, "%" + current + "%", pair->value.view()))
                return stop(current);
        }
        return updcom_detail::assign(text, expanded) ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
    });
}

int UpdcomUtilsAddElementsToStrMap(UpdcomStringMap* map, const KX_string& keys,
                                   const KX_string& value) {
    if (map == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    KX_string rest;
    // Seeding the tokenizer with `keys` and then continuing with an empty text walks the rest; "a,
    // b a" with "v" leaves a = "v,v" and b = "v".
    for (KX_string key = Tokenizer(keys, ", \t", &rest); !key.empty();
         key = Tokenizer(KX_string(), ", \t", &rest)) {
        const int result =
            UpdcomStringMapAddElement(map, key, value, UPDCOM_STRMAP_ADD_OR_UPDATE, 1);
        if (result != UPDATE_OK) return result;
    }
    return UPDATE_OK;
}

int UpdcomUtilsFillUpdateDataVariables(UpdateNameValuePair** pairs, const UpdcomStringMap* map) {
    if (pairs == nullptr || map == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // An existing block is never overwritten or freed here.
    if (*pairs != nullptr || map->elements.empty()) return UPDATE_OK;
    const size_t count = map->elements.size();
    auto* block = static_cast<UpdateNameValuePair*>(
        UpdcomUtilsMalloc((count + 1) * sizeof(UpdateNameValuePair)));
    if (block == nullptr) return UPDATE_ERR_NO_MEMORY;
    // Zeroing every pair first lets the free below stop at the first unfilled pair after a
    // failure, and lets the conversion free a null old value; an empty value stays null.
    for (size_t i = 0; i <= count; ++i) block[i] = {nullptr, nullptr};
    for (size_t i = 0; i < count; ++i) {
        const UpdcomStringMapElement& element = map->elements[i];
        // An empty name is stored as "" so that it cannot end the block early.
        const int name_result = element.key.empty()
                                    ? UpdcomUtilsTcharCopy(&block[i].name, "")
                                    : UpdcomUtilsConvKXstringToTchar(&block[i].name, element.key);
        if (name_result != UPDATE_OK ||
            UpdcomUtilsConvKXstringToTchar(&block[i].value, element.value) != UPDATE_OK) {
            UpdcomUtilsFreeUpdateDataVariables(&block);
            return UPDATE_ERR_NO_MEMORY;
        }
    }
    *pairs = block;
    return UPDATE_OK;
}

void UpdcomUtilsFreeUpdateDataVariables(UpdateNameValuePair** pairs) {
    if (pairs == nullptr || *pairs == nullptr) return;
    for (UpdateNameValuePair* pair = *pairs; pair->name != nullptr; ++pair) {
        UpdcomUtilsFree(pair->name);
        UpdcomUtilsFree(pair->value);
    }
    UpdcomUtilsFree(*pairs);
    *pairs = nullptr;
}
