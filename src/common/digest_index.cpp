// Lookup of expected digests in index elements.
#include "common/digest_index.h"

#include <array>
#include <cstring>

#include "common/digest_manager.h"
#include "common/update_codes.h"

namespace {

// The two element spellings that may carry one kind's digest. kKinds is indexed by the kind
// number, so its order must match the UPDCOM_DIGEST_KIND_* values.
struct DigestKindNames {
    const char* checksumType;
    const char* olderElement;  // null: the kind has none
};

constexpr std::array<DigestKindNames, 6> kKinds = {{
    {"IDX", nullptr},
    {"INFO", "MD5"},
    {"FILE", "FILEMD5"},
    {"PEFILE", "PEFILEMD5"},
    {"ZIP", "ZIPMD5"},
    {"OLDFILE", "OLDFILEMD5"},
}};

constexpr const char* kChecksumElement = "CHECKSUM";

// The engine reports a child element without a name with the code it also uses for "digest
// differs" (530).
constexpr int kUnnamedChild = UPDATE_DIGEST_DIFFERS;

bool same(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

bool is_checksum(pugi::xml_node element) {
    return same(element.name(), kChecksumElement);
}

}  // namespace

bool UpdcomDigestTagAttributesGet(pugi::xml_node element, int kind, int* algorithm,
                                  const char** value) {
    if (!element || algorithm == nullptr || value == nullptr) return false;
    // An element with an empty name is refused here, and UpdcomDigestAttributesGet tests the same
    // case first so that it can report it with its own code.
    if (element.name()[0] == '\0') return false;
    if (kind < 0 || static_cast<std::size_t>(kind) >= kKinds.size()) return false;
    const DigestKindNames& names = kKinds[static_cast<std::size_t>(kind)];

    // Older elements carry no algorithm attribute, so MD5 stays the algorithm when the element is
    // not CHECKSUM.
    int found_algorithm = UPDCOM_DIGEST_MD5;
    if (is_checksum(element)) {
        const pugi::xml_attribute type = element.attribute("type");
        if (!type || !same(type.value(), names.checksumType)) return false;
        const pugi::xml_attribute named = element.attribute("algorithm");
        if (!named) return false;
        if (same(named.value(), "MD5")) {
            found_algorithm = UPDCOM_DIGEST_MD5;
        } else if (same(named.value(), "SHA256")) {
            found_algorithm = UPDCOM_DIGEST_SHA256;
        } else {
            return false;
        }
    } else if (names.olderElement == nullptr || !same(element.name(), names.olderElement)) {
        return false;
    }

    const pugi::xml_attribute digest = element.attribute("value");
    if (!digest) return false;
    *algorithm = found_algorithm;
    *value = digest.value();
    return true;
}

int UpdcomDigestAttributesGet(pugi::xml_node parent, int kind, int* algorithm, const char** value) {
    if (!parent || algorithm == nullptr || value == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    bool found = false;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        // An unnamed element child ends the whole search, even after an earlier match was already
        // stored in the outputs.
        if (child.name()[0] == '\0') return kUnnamedChild;
        if (!UpdcomDigestTagAttributesGet(child, kind, algorithm, value)) continue;
        found = true;
        // With children FILEMD5 then CHECKSUM type="FILE" algorithm="SHA256", the result is
        // SHA-256. With the order reversed, the CHECKSUM still wins because the loop stops there.
        if (is_checksum(child)) break;
    }
    return found ? UPDATE_OK : UPDATE_ERR_INTEGRITY;
}
