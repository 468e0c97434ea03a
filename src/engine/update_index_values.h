// Reading the values that the download and install steps take from index elements.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <pugixml.hpp>

#include "common/update_records.h"
#include "common/xml_util.h"

// The "value" of the element's child `child`, or null when there is none.
inline const char* UpdateIndexValue(pugi::xml_node element, const char* child) {
    return GetChildElementAttributeValueByName(element, child, "value");
}

// A decimal size value (ZIPSIZE, FILESIZE); a value that is not a number counts as 0.
inline uint32_t UpdateIndexSizeValue(pugi::xml_node element, const char* child) {
    const char* text = element.child(child).attribute("value").value();
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0' ? static_cast<uint32_t>(value) : 0;
}

// isDirty="true" on a FILE or DELTA.
inline bool UpdateIndexIsDirty(pugi::xml_node element) {
    return std::string_view(element.attribute("isDirty").value()) == "true";
}

// Patches are fetched and counted only in install mode with delta updates on.
inline bool UpdatePatchesOn(const UpdateData& data) { return data.deltaUpdate && data.installMode; }
