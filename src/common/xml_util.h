// Reading and changing the XML element tree of index and info files (pugixml), and the archive
// extension of a FILE element.
#pragma once

#include <cstddef>
#include <memory>

#include <pugixml.hpp>

#include "base/kx_string.h"

// Loads `length` bytes into `document` as every index, info and digest-line text is read: text
// that is only white space is dropped, and what is not one well-formed document is refused, since
// pugixml alone accepts text after the root element, a second root, an attribute given twice and
// undefined entities. pugi::status_ok, status_no_document_element, or another failure.
pugi::xml_parse_status UpdcomXmlLoad(pugi::xml_document* document, const char* bytes,
                                     size_t length);

// Parses `length` bytes as an XML document (UpdcomXmlLoad). The tree, or null when the bytes are
// not one well-formed document.
std::unique_ptr<pugi::xml_document> ScewTreeGet(const char* bytes, size_t length);

// The value of the element's attribute `name`, or null (also for a null element).
const char* GetAttributeValueByName(pugi::xml_node element, const char* name);
// The value of attribute `attribute` of the first child element named `child`, or null.
const char* GetChildElementAttributeValueByName(pugi::xml_node element, const char* child,
                                                const char* attribute);
// Finds the first child element named `child` or adds one, then sets its attribute `attribute` to
// `value`. The attribute, or an empty attribute when the child cannot be added.
pugi::xml_attribute AddChildElementAttributeValue(pugi::xml_node element, const char* child,
                                                  const char* attribute, const char* value);

// Unless `skip` is set, *extension becomes the "value" attribute of the FILE element's EXT child,
// or `default_extension` when there is none. 0; 556 for a null out pointer; 557 without memory.
int UpdcomGenericsComputeArchiveExt(pugi::xml_node file, const KX_string& default_extension,
                                    KX_string* extension, bool skip);
