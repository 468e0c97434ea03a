// UpdcomStringMap: an ordered list of key/value pairs of KX_string values, searched by exact key
// (case included). It holds the user's variables, the install directory per module and the OS
// version tree, and it expands %NAME% variables in texts.
//
// Settings cross the public interface as blocks of name/value pairs of tchar texts on the process
// heap, ended by a pair whose name is null (UpdateNameValuePair); this header also turns a map
// into such a block.
#pragma once

#include <cstdint>
#include <vector>

#include "base/kx_string.h"

struct UpdcomStringMapElement {
    KX_string key;
    KX_string value;
};

struct UpdcomStringMap {
    std::vector<UpdcomStringMapElement> elements;
};

// One pair of a public pair block. The value may be null (an empty value).
struct UpdateNameValuePair {
    char* name;
    char* value;
};

// Modes of UpdcomStringMapAddElement.
inline constexpr uint8_t UPDCOM_STRMAP_ADD_OR_UPDATE = 0;  // add, or update the existing pair
inline constexpr uint8_t UPDCOM_STRMAP_ADD_ALWAYS = 1;     // always add a new pair

// Upper bound of substitution rounds of one expansion; a value that names itself, directly or
// through other variables, would otherwise expand without end.
inline constexpr int UPDCOM_MAX_EXPANSION_ROUNDS = 1024;
// Upper bound of the length of an expanded text (a few values that each name another twice grow
// the text exponentially).
inline constexpr size_t UPDCOM_MAX_EXPANDED_LENGTH = 1u << 20;

// A new, empty map in *map. 0; 556 for a null out pointer; 557 when it cannot be made.
int UpdcomStringMapInit(UpdcomStringMap** map);
// Destroys every pair and the map and nulls the reference. 0; 556 for a null reference or map.
int UpdcomStringMapUninit(UpdcomStringMap** map);
// Destroys every pair; the map stays usable. 0; 556 for a null map.
int UpdcomStringMapClear(UpdcomStringMap* map);

// Mode 1: always adds a new pair. Mode 0: adds a new pair when the key is not in the map;
// otherwise an empty value leaves the pair alone, and a non-empty one replaces the old value or,
// with `append`, is appended to it after ",". Other modes do nothing. 0; 556 when no pair can be
// added.
int UpdcomStringMapAddElement(UpdcomStringMap* map, const KX_string& key, const KX_string& value,
                              uint8_t mode, uint8_t append);
// The first pair whose key equals `key` into *element. 0; 556 when there is none or the map or
// the out pointer is null.
int UpdcomStringMapFindKey(UpdcomStringMap* map, const KX_string& key,
                           UpdcomStringMapElement** element);

// Replaces every %NAME% of *text by the variable's value, in place, again and again from the start
// of the text until no "%" is left: 0. A name that is not in the map (a lone "%" names the rest
// of the text) stops with 558 and hands the name out through `name` when it is given; the text
// keeps the replacements made so far. A cycle of variables, or an expansion that exceeds the
// bounds above, also stops with 558 and the name being expanded.
int UpdcomStringMapReplaceVariable(UpdcomStringMap* map, KX_string* text, KX_string* name);

// Splits `keys` at commas, blanks and tabs and adds every key with `value` in mode 0 with the
// append flag; the first error stops and is returned.
int UpdcomUtilsAddElementsToStrMap(UpdcomStringMap* map, const KX_string& keys,
                                   const KX_string& value);

// Fills an empty public pair block from the map, in map order, ended by a null pair. Nothing
// happens (0) when *pairs already holds a block or the map is empty. 556 for null arguments; 557
// when memory runs out (nothing is handed out then).
int UpdcomUtilsFillUpdateDataVariables(UpdateNameValuePair** pairs, const UpdcomStringMap* map);
// Frees a public pair block (every name and value, then the block) and nulls the reference.
void UpdcomUtilsFreeUpdateDataVariables(UpdateNameValuePair** pairs);
