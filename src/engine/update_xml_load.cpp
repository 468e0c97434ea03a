// Loading an index or info file into an XML tree.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/update_codes.h"
#include "common/xml_util.h"
#include "engine/update_check.h"

namespace {

bool read_whole_file(const char* path, std::vector<char>* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes->insert(bytes->end(), buffer, buffer + count);
    }
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

}  // namespace

int UpdateHelperScewParserLoadXmlFile(const char* path, const UpdateLogSink& log,
                                      std::unique_ptr<pugi::xml_document>* tree) {
    if (tree == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    tree->reset();
    std::vector<char> bytes;
    if (path != nullptr && read_whole_file(path, &bytes)) {
        *tree = ScewTreeGet(bytes.data(), bytes.size());
    }
    if (*tree == nullptr) {
        log.log(UPDATE_LOG_ERROR, UPDATE_ERR_XML_LOAD, 39);
        return UPDATE_ERR_XML_LOAD;
    }
    return UPDATE_OK;
}
