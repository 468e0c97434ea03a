#include "transfer/definition_files.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/update_codes.h"
#include "common/xml_util.h"

namespace {

// A copy of `text` that the list owns until its Destroy function frees it.
char* owned_copy(const char* text) {
    const size_t size = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), text, size);
    return copy.release();
}

void free_owned_copy(char* text) { std::unique_ptr<char[]> owner(text); }

// Reads one decimal number the way scanf's "%Nd" does (leading white space skipped, an optional
// sign, at most `width` characters, 0 for no limit) and moves `at` past it. False when no digit
// is there or the number does not fit an int.
bool scan_int(const char** at, size_t width, int* value) {
    const char* p = *at;
    while (std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
    const char* const start = p;
    const auto room = [&] { return width == 0 || static_cast<size_t>(p - start) < width; };
    bool negative = false;
    if ((*p == '-' || *p == '+') && room()) negative = *p++ == '-';
    long long number = 0;
    const char* const digits = p;
    while (room() && std::isdigit(static_cast<unsigned char>(*p)) != 0) {
        number = number * 10 + (*p++ - '0');
        if (number > 2147483648LL) return false;
    }
    if (p == digits) return false;
    if (negative) number = -number;
    if (number > 2147483647LL) return false;
    *value = static_cast<int>(number);
    *at = p;
    return true;
}

// Matches a literal character of a format; false (and `at` unchanged) when it is not there.
bool scan_literal(const char** at, char literal) {
    if (**at != literal) return false;
    ++*at;
    return true;
}

// The text content of the FILE's child `name` as "%d.%d.%d.%d" into *version. A missing child
// leaves *version alone; fewer than four numbers give all zero.
void read_version(pugi::xml_node file, const char* name, VdfVersionNumber* version) {
    const pugi::xml_node child = file.child(name);
    if (!child) return;
    const char* at = child.child_value();
    VdfVersionNumber read{};
    for (int i = 0; i < 4; ++i) {
        if ((i > 0 && !scan_literal(&at, '.')) || !scan_int(&at, 0, &read.part[i])) {
            *version = VdfVersionNumber{};
            return;
        }
    }
    *version = read;
}

// The text content of the FILE's VdfDate child as "%4d%2d%2d_%2d%2d%2d" into *date. A missing
// child leaves *date alone; at most two fields read give all zero.
void read_date(pugi::xml_node file, VdfDateTime* date) {
    const pugi::xml_node child = file.child("VdfDate");
    if (!child) return;
    const char* at = child.child_value();
    constexpr size_t kWidths[6] = {4, 2, 2, 2, 2, 2};
    int fields[6] = {};
    int count = 0;
    for (; count < 6; ++count) {
        if (count == 3 && !scan_literal(&at, '_')) break;
        if (!scan_int(&at, kWidths[count], &fields[count])) break;
    }
    if (count <= 2) {
        *date = VdfDateTime{};
        return;
    }
    date->year = static_cast<uint16_t>(fields[0]);
    date->month = static_cast<uint8_t>(fields[1]);
    date->day = static_cast<uint8_t>(fields[2]);
    date->hour = static_cast<uint8_t>(fields[3]);
    date->minute = static_cast<uint8_t>(fields[4]);
    date->second = static_cast<uint8_t>(fields[5]);
}

}  // namespace

int VdfAttributeListCreate(VdfAttributeNode** list) {
    if (list == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    *list = nullptr;
    return UPDATE_OK;
}

int VdfAttributeListAdd(VdfAttributeNode** list, pugi::xml_node element) {
    if (list == nullptr || !element || *element.name() == '\0') return UPDATE_ERR_INVALID_ARGUMENT;
    const pugi::xml_attribute value = element.attribute("value");
    if (!value) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        auto node = std::make_unique<VdfAttributeNode>();
        std::unique_ptr<char[]> name(owned_copy(element.name()));
        node->value = owned_copy(value.value());
        node->name = name.release();
        node->next = *list;
        *list = node.release();
        return UPDATE_OK;
    });
}

int VdfAttributeListGet(pugi::xml_node element, VdfAttributeNode** list) {
    if (!element || list == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    VdfAttributeListCreate(list);
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) VdfAttributeListAdd(list, child);
    }
    return UPDATE_OK;
}

void VdfAttributeListDestroy(VdfAttributeNode** list) {
    if (list == nullptr) return;
    while (*list != nullptr) {
        std::unique_ptr<VdfAttributeNode> node(*list);
        *list = node->next;
        free_owned_copy(node->name);
        free_owned_copy(node->value);
    }
}

int DorAduateListCreate(DorAduateFileNode** list) {
    if (list == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    *list = nullptr;
    return UPDATE_OK;
}

int DorAduateListAdd(DorAduateFileNode** list, pugi::xml_node file) {
    if (list == nullptr || !file) return UPDATE_ERR_INVALID_ARGUMENT;
    const pugi::xml_node defupd = file.child("DEFUPD");
    const char* name = GetChildElementAttributeValueByName(file, "NAME", "value");
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        if (!defupd || name == nullptr) {
            // The plug-in cannot handle this file: it is compared by digest like any other.
            pugi::xml_attribute regular = file.attribute("useRegularUpdate");
            if (!regular) regular = file.append_attribute("useRegularUpdate");
            if (!regular.set_value("true")) throw std::bad_alloc();
            return UPDATE_OK;
        }
        auto node = std::make_unique<DorAduateFileNode>();
        const char* slash = std::strrchr(name, '/');
        node->fileName = slash != nullptr ? slash + 1 : name;
        read_version(file, "VdfVersion", &node->VdfVersion);
        read_version(file, "ReqMinEngine", &node->ReqMinEngine);
        read_version(file, "ReqLinkVdf", &node->ReqLinkVdf);
        read_date(file, &node->VdfDate);
        VdfAttributeListGet(defupd, &node->attributes);
        node->next = *list;
        *list = node.release();
        return UPDATE_OK;
    });
}

void DorAduateListDestroy(DorAduateFileNode** list) {
    if (list == nullptr) return;
    while (*list != nullptr) {
        std::unique_ptr<DorAduateFileNode> node(*list);
        *list = node->next;
        VdfAttributeListDestroy(&node->attributes);
    }
}
