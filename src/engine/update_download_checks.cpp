// Where fetched files go, and the program check of what arrived.
#include <cstring>
#include <string>

#include "common/path_util.h"
#include "common/text_util.h"
#include "common/xml_util.h"
#include "engine/update_download.h"
#include "engine/update_session.h"
#include "engine/update_signature.h"

namespace {

// Programs are recognised by their first bytes: Windows ("MZ"), ELF ("ELF" at offset 1), Mach-O
// and universal binaries.
bool looks_like_program(const KX_string& header) {
    // compare on a shorter string compares only the bytes present, so a header shorter than two
    // bytes never matches "MZ".
    const std::string bytes = header.str();
    if (bytes.compare(0, 2, "MZ") == 0) return true;
    // The size guard keeps compare(1, …) from throwing on an empty header and requires all four
    // bytes.
    if (bytes.size() >= 4 && bytes.compare(1, 3, "ELF") == 0) return true;
    // Each row is a four-byte pattern compared with the first four bytes of the header.
    static const unsigned char kMachO[][4] = {
        {0xCE, 0xFA, 0xED, 0xFE}, {0xCA, 0xFE, 0xBA, 0xBE},
        {0xFE, 0xED, 0xFA, 0xCE}, {0xCF, 0xFA, 0xED, 0xFE}};
    for (const auto& magic : kMachO) {
        if (bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0) return true;
    }
    return false;
}

}  // namespace

// Nothing is written to *paths unless every step succeeds. A NAME that is missing or empty fails
// with UPDATE_ERR_DOWNLOAD_FILE. A failure computing the archive extension is reported as
// UPDATE_ERR_NO_MEMORY. The server-relative path is checked with UpdcomServerPathStaysInside
// before the local path is built from it.
int UpdateDldElementPaths(UpdateSession* session, pugi::xml_node element, const KX_string& source,
                          bool patch, UpdateDldPaths* paths) {
    // as_string(nullptr) yields nullptr when the NAME child or its value attribute is absent,
    // which the next check catches.
    const char* name = element.child("NAME").attribute("value").as_string(nullptr);
    if (name == nullptr || *name == '\0') {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_DOWNLOAD_FILE, 52);
        return UPDATE_ERR_DOWNLOAD_FILE;
    }
    KX_string extension;
    if (UpdcomGenericsComputeArchiveExt(element, session->archiveExt, &extension, patch) != 0) {
        return UPDATE_ERR_NO_MEMORY;
    }
    KX_string relative;
    PathMergeSmart(&relative, session->settings.text(&UpdateData::productRoot), source,
                   KX_string::from(name), KX_string(), extension);
    if (!UpdcomServerPathStaysInside(relative)) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INVALID_ARGUMENT, 5,
                         {relative.c_str(), session->data().tempDir});
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    paths->relative = relative;
    // The local copy is tempDir joined with the same relative path, so the server layout is
    // mirrored under tempDir.
    PathMergeSmart(&paths->local, session->settings.text(&UpdateData::tempDir), relative,
                   KX_string(), KX_string(), KX_string());
    return UPDATE_OK;
}

// A file whose header cannot be read, or that does not look like a program, passes. Only
// program-looking files reach UpdateHelperCheckFileSignature, whose result is returned.
int UpdateDldCheckProgramSignature(UpdateSession* session, const KX_string& path) {
    KX_string header;
    if (!UpdcomGenericsReadFileHeader(path, &header) || !looks_like_program(header)) {
        return UPDATE_OK;
    }
    return UpdateHelperCheckFileSignature(path.c_str(), session->log);
}
