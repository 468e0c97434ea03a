// The attribute and definition-file lists that the definitions-update plug-in reads, built from
// the VDF module of the index tree.
//
// Every "add" prepends, so a list holds its elements in reverse document order. The lists own
// their nodes and attribute texts (freed by their Destroy function); the file names of a
// definition-file list point into the index tree, which must outlive the list.
#pragma once

#include <pugixml.hpp>

#include "transfer/definition_records.h"

// An empty attribute list in *list. 0; 556 for a null out pointer.
int VdfAttributeListCreate(VdfAttributeNode** list);
// Prepends a node with copies of the element's name and its "value" attribute. 0; 556 when the
// list reference or the element is null, or the element has no name or no "value"; 557 without
// memory.
int VdfAttributeListAdd(VdfAttributeNode** list, pugi::xml_node element);
// A list of every child element of `element` (children that cannot be added are skipped). 0; 556
// when the element or the out pointer is null.
int VdfAttributeListGet(pugi::xml_node element, VdfAttributeNode** list);
// Frees every node and its texts and nulls the reference.
void VdfAttributeListDestroy(VdfAttributeNode** list);

// An empty definition-file list in *list. 0; 556 for a null out pointer.
int DorAduateListCreate(DorAduateFileNode** list);
// Prepends the node of one FILE element of the VDF module. A FILE without a DEFUPD child or
// without a NAME value is marked useRegularUpdate="true" instead and gets no node (result 0).
// 556 for a null list reference or element; 557 without memory.
int DorAduateListAdd(DorAduateFileNode** list, pugi::xml_node file);
// Frees every node and its attribute list (not the file names) and nulls the reference.
void DorAduateListDestroy(DorAduateFileNode** list);
