/*
 * Finds MODULE elements in an info file's text by plain substring search, names the file each
 * module's description is kept in, and refuses module names that would reach other directories.
 * The caller walks a file by passing *next back as `from` until it gets none or malformed. The
 * description is a view into `text`, so the text must outlive it.
 */
#include "transfer/module_description.h"

namespace {

constexpr std::string_view kModuleStart = "<MODULE";
constexpr std::string_view kModuleEnd = "</MODULE>";
constexpr std::string_view kCommentStart = "<!--";
constexpr std::string_view kCommentEnd = "-->";

}  // namespace

ModuleDescriptionCut CutModuleDescription(std::string_view text, size_t from, bool with_signature,
                                          std::string_view* description, size_t* next) {
    const size_t begin = text.find(kModuleStart, from);
    if (begin == std::string_view::npos) return ModuleDescriptionCut::none;
    // The end is searched only after "<MODULE", so its own letters are never taken as the end tag.
    const size_t close = text.find(kModuleEnd, begin + kModuleStart.size());
    if (close == std::string_view::npos) return ModuleDescriptionCut::malformed;
    size_t end = close + kModuleEnd.size();
    if (with_signature) {
        // For "<MODULE a/></MODULE><!--sig-->" from 0: close is 11, end is 20 without signatures;
        // with them the comment starts at 20, its "-->" at 27, and end becomes 30.
        const size_t comment = text.find(kCommentStart, close);
        if (comment == std::string_view::npos) return ModuleDescriptionCut::malformed;
        const size_t comment_end = text.find(kCommentEnd, comment + kCommentStart.size());
        if (comment_end == std::string_view::npos) return ModuleDescriptionCut::malformed;
        end = comment_end + kCommentEnd.size();
    }
    *description = text.substr(begin, end - begin);
    *next = end;
    return ModuleDescriptionCut::found;
}

std::string ModuleDescriptionFileName(std::string_view module_name) {
    std::string name = "module-";
    for (const char ch : module_name) {
        // Only ASCII A to Z are lowered and every other byte is copied unchanged, so "Core" gives
        // "module-core.info".
        name += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    return name + ".info";
}

bool ModuleDescriptionNameIsPlain(std::string_view module_name) {
    return module_name.find_first_of("/\\") == std::string_view::npos;
}
