#include "common/xml_util.h"

#include <new>

#include "base/kx_no_memory.h"
#include "common/text_util.h"
#include "common/update_codes.h"

std::unique_ptr<pugi::xml_document> ScewTreeGet(const char* bytes, size_t length) {
    if (bytes == nullptr) return nullptr;
    return KX_guard_no_memory(nullptr, [&]() -> std::unique_ptr<pugi::xml_document> {
        auto document = std::make_unique<pugi::xml_document>();
        // The default options drop text made only of white space between elements.
        const pugi::xml_parse_result parsed =
            document->load_buffer(bytes, length, pugi::parse_default, pugi::encoding_auto);
        if (!parsed) return nullptr;
        return document;
    });
}

const char* GetAttributeValueByName(pugi::xml_node element, const char* name) {
    if (!element || name == nullptr) return nullptr;
    const pugi::xml_attribute attribute = element.attribute(name);
    return attribute ? attribute.value() : nullptr;
}

const char* GetChildElementAttributeValueByName(pugi::xml_node element, const char* child,
                                                const char* attribute) {
    if (!element || child == nullptr) return nullptr;
    return GetAttributeValueByName(element.child(child), attribute);
}

pugi::xml_attribute AddChildElementAttributeValue(pugi::xml_node element, const char* child,
                                                  const char* attribute, const char* value) {
    if (!element || child == nullptr || attribute == nullptr || value == nullptr) return {};
    return KX_guard_no_memory(pugi::xml_attribute(), [&]() -> pugi::xml_attribute {
        pugi::xml_node target = element.child(child);
        if (!target) target = element.append_child(child);
        if (!target) return {};
        pugi::xml_attribute stored = target.attribute(attribute);
        if (!stored) stored = target.append_attribute(attribute);
        if (!stored || !stored.set_value(value)) return {};
        return stored;
    });
}

int UpdcomGenericsComputeArchiveExt(pugi::xml_node file, const KX_string& default_extension,
                                    KX_string* extension, bool skip) {
    if (extension == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    if (skip) return UPDATE_OK;
    const char* value = GetChildElementAttributeValueByName(file, "EXT", "value");
    if (value == nullptr) {
        *extension = default_extension;
        return UPDATE_OK;
    }
    return updcom_detail::assign(extension, value) ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
}
