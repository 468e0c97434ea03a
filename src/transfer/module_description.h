// Module descriptions: the text of one MODULE element, cut byte for byte out of an info file.
//
// Every MODULE element of an info file starts on its own line and the root element's name does
// not begin with MODULE, so a plain search for "<MODULE" finds each module. A description runs from
// "<MODULE" to the end of the following "</MODULE>"; with signatures, on to the end of the first
// "-->" after the first "<!--" that follows, which takes in the module's signature comment.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class ModuleDescriptionCut {
    found,      // *description holds the next module, *next the position right after it
    none,       // no "<MODULE" from `from` on
    malformed,  // "<MODULE" without "</MODULE>" (or without its signature comment)
};

// Cuts the first module description that begins at or after `from`. The next search resumes at
// *next, right after the description, so modules written back to back ("</MODULE><MODULE") are
// all found.
ModuleDescriptionCut CutModuleDescription(std::string_view text, size_t from, bool with_signature,
                                          std::string_view* description, size_t* next);

// The name of a module's description file: "module-" + the name in lower case + ".info".
std::string ModuleDescriptionFileName(std::string_view module_name);

// True when the file name of the module stays a plain name in the cache directory: a module name
// holding "/" or "\" would lead into other directories, and is refused.
bool ModuleDescriptionNameIsPlain(std::string_view module_name);
