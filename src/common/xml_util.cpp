/*
 * Loads XML text with pugixml, then refuses a second root element, text or CDATA beside the root,
 * an attribute given twice and any reference other than the five predefined entities or a
 * character reference. UpdcomXmlLoad parses twice: once normally into the caller's document, and
 * once as a fragment so that top-level nodes stay visible to the checks. ScewTreeGet wraps that
 * load in an owned document under the no-memory guard. The remaining functions read or set
 * attributes of named child elements, and read the EXT child of a FILE element as an archive
 * extension.
 */
#include "common/xml_util.h"

#include <cstring>
#include <new>
#include <string_view>

#include "base/kx_no_memory.h"
#include "common/text_util.h"
#include "common/update_codes.h"

namespace {

// True when every "&" outside comments, CDATA sections and processing instructions starts one of
// the five predefined entities or a character reference; pugixml keeps any other reference as text.
bool only_known_references(std::string_view text) {
    // Each pair is an opening and a closing marker, and an '&' between them is not checked. An
    // opening marker without its closing one makes the whole text fail.
    static constexpr std::string_view kSkipped[][2] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    static constexpr std::string_view kEntities[] = {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"};
    for (size_t at = 0; at < text.size(); ++at) {
        bool skipped = false;
        for (const auto& [open, close] : kSkipped) {
            if (text.substr(at).starts_with(open)) {
                const size_t end = text.find(close, at + open.size());
                if (end == std::string_view::npos) return false;
                // Moves `at` to the last character of the closing marker, so the loop's ++at lands
                // just after it. Example: for "<!--a-->", "-->" is found at 5 and at becomes
                // 5+3-1=7, the final '>'.
                at = end + close.size() - 1;
                skipped = true;
                break;
            }
        }
        if (skipped || text[at] != '&') continue;
        const std::string_view rest = text.substr(at);
        bool known = false;
        // Entities are matched as prefixes of the rest of the text, so "&amp;x" counts as known.
        for (const std::string_view entity : kEntities) known = known || rest.starts_with(entity);
        // A character reference needs "&#", then a lowercase 'x' for hex, at least one digit of
        // that base, and a ';'. Example: "&#x41;" gives digits "41;", count 2 and digits[2]==';',
        // so it is known. "&#;" gives count 0 and fails, and digits reaching the end of the text
        // give npos and fail.
        if (!known && rest.starts_with("&#")) {
            const bool hex = rest.size() > 2 && rest[2] == 'x';
            const std::string_view digits = rest.substr(hex ? 3 : 2);
            const size_t count = digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                                              : "0123456789");
            known = count != 0 && count != std::string_view::npos && digits[count] == ';';
        }
        if (!known) return false;
    }
    return true;
}

// Recurses into every child element and compares each pair of attribute names on each element, so
// the cost grows with the square of one element's attribute count.
bool attributes_unique(pugi::xml_node element) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
            if (std::strcmp(a.name(), b.name()) == 0) return false;
        }
    }
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && !attributes_unique(child)) return false;
    }
    return true;
}

// One root element and, beside it, nothing but what white space, comments and declarations leave.
bool one_root(const pugi::xml_document& document) {
    // Counts top-level elements and fails at once on top-level text or CDATA; other node kinds are
    // ignored. Example: "<a/><b/>" counts 2 and fails.
    int roots = 0;
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) ++roots;
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return false;
    }
    return roots == 1;
}

}  // namespace

pugi::xml_parse_status UpdcomXmlLoad(pugi::xml_document* document, const char* bytes,
                                     size_t length) {
    const pugi::xml_parse_result parsed =
        document->load_buffer(bytes, length, pugi::parse_default, pugi::encoding_auto);
    // When the normal parse fails, its status is returned unchanged and none of the extra checks
    // run.
    if (!parsed) return parsed.status;
    // Text before or after the root is dropped by the load above; read as a fragment it shows.
    pugi::xml_document fragment;
    // The checks short-circuit in order. The attribute check walks the normal document's root,
    // while the reference scan reads the raw bytes.
    const bool well_formed =
        fragment.load_buffer(bytes, length, pugi::parse_default | pugi::parse_fragment,
                             pugi::encoding_auto) &&
        one_root(fragment) && attributes_unique(document->document_element()) &&
        only_known_references(std::string_view(bytes, length));
    if (well_formed) return pugi::status_ok;
    // A refused text empties the document and reports status_bad_pcdata, so callers see a parse
    // failure instead of a partly accepted tree.
    document->reset();
    return pugi::status_bad_pcdata;
}

std::unique_ptr<pugi::xml_document> ScewTreeGet(const char* bytes, size_t length) {
    if (bytes == nullptr) return nullptr;
    // A refused text and the no-memory fallback both reach the caller as null.
    return KX_guard_no_memory(nullptr, [&]() -> std::unique_ptr<pugi::xml_document> {
        auto document = std::make_unique<pugi::xml_document>();
        if (UpdcomXmlLoad(document.get(), bytes, length) != pugi::status_ok) return nullptr;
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
    // A missing child gives a null node, and a null attribute name is passed on;
    // GetAttributeValueByName turns either into null.
    return GetAttributeValueByName(element.child(child), attribute);
}

pugi::xml_attribute AddChildElementAttributeValue(pugi::xml_node element, const char* child,
                                                  const char* attribute, const char* value) {
    if (!element || child == nullptr || attribute == nullptr || value == nullptr) return {};
    // Reuses the first existing child and attribute before appending, so repeated calls update one
    // attribute instead of adding duplicates. Any failure gives an empty attribute.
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
    // With skip set, *extension keeps its previous value.
    if (skip) return UPDATE_OK;
    const char* value = GetChildElementAttributeValueByName(file, "EXT", "value");
    if (value == nullptr) {
        *extension = default_extension;
        return UPDATE_OK;
    }
    // A failed copy is reported as a lack of memory.
    return updcom_detail::assign(extension, value) ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
}
