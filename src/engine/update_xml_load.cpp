// Loading an index or info file into an XML tree.
#include <memory>
#include <string>

#include "common/update_codes.h"
#include "common/xml_util.h"
#include "engine/update_check.h"
#include "transfer/whole_file.h"

// *tree is cleared first, so after any failure the caller holds null; a null path, an unreadable
// file and text that yields no tree all end in the same logged message 39 and the XML-load code.
int UpdateHelperScewParserLoadXmlFile(const char* path, const UpdateLogSink& log,
                                      std::unique_ptr<pugi::xml_document>* tree) {
    if (tree == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    tree->reset();
    std::string bytes;
    if (path != nullptr && UpdateReadWholeFile(path, &bytes) == 0) {
        *tree = ScewTreeGet(bytes.data(), bytes.size());
    }
    if (*tree == nullptr) {
        log.log(UPDATE_LOG_ERROR, UPDATE_ERR_XML_LOAD, 39);
        return UPDATE_ERR_XML_LOAD;
    }
    return UPDATE_OK;
}
