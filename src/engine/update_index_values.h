// Reading the values that the download and install steps take from index elements.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <pugixml.hpp>

#include "common/update_log_sink.h"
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

// Calls `visit(child)` for every child element of `parent` named `name`, in document order, and
// stops at the first result other than 0. A child element without a name is a broken tree: the
// walk ends there with (error, `code`, `message`) logged and `code` returned.
template <typename Visit>
int UpdateIndexForEachChild(const UpdateLogSink& log, pugi::xml_node parent, std::string_view name,
                            int code, int message, Visit&& visit) {
    for (pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        if (*child.name() == '\0') return log.Fail(code, message);
        if (std::string_view(child.name()) != name) continue;
        const int result = visit(child);
        if (result != 0) return result;
    }
    return 0;
}
