// Installing the index files themselves.
#include "common/path_util.h"
#include "engine/update_install.h"
#include "engine/update_install_copy.h"
#include "engine/update_session.h"

namespace {

// The source is `name` inside tempDir. An empty name or target fails with 165. A failed copy is
// logged once by the copy (its code) and again with 165. No group, protection or confinement is
// applied.
int copy_index_file(UpdateSession* session, const KX_string& name, const KX_string& target) {
    if (name.empty() || target.empty()) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSTALL_INDEX, 165);
        return UPDATE_ERR_INSTALL_INDEX;
    }
    KX_string source;
    PathMergeSmart(&source, session->settings.text(&UpdateData::tempDir), name, KX_string(),
                   KX_string(), KX_string());
    UpdateInstallCopy copy;
    copy.source = source.str();
    copy.target = target.str();
    if (UpdateInstallCopyFile(session->log, copy, UPDATE_ERR_INSTALL_INDEX) != UPDATE_OK) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSTALL_INDEX, 165);
        return UPDATE_ERR_INSTALL_INDEX;
    }
    return UPDATE_OK;
}

// Joins `name` onto the configured install directory.
KX_string in_install_dir(UpdateSession* session, const KX_string& name) {
    KX_string target;
    PathMergeSmart(&target, session->settings.text(&UpdateData::installDir), name, KX_string(),
                   KX_string(), KX_string());
    return target;
}

}  // namespace

// The master index goes to localMasterFile when that is set, otherwise to installDir/master. Its
// failure stops the call before the product file. The product file is copied only in mirror mode
// without intranet.
int UpdateProcessIdxFiles(UpdateSession* session) {
    const UpdateData& data = session->data();
    if (!data.skipMasterFile) {
        const KX_string master = session->settings.text(&UpdateData::masterFile);
        const KX_string local = session->settings.text(&UpdateData::localMasterFile);
        const int copied =
            copy_index_file(session, master, local.empty() ? in_install_dir(session, master) : local);
        if (copied != UPDATE_OK) return copied;
    }
    if (session->mirror && !data.intranet) {
        const KX_string product = session->settings.text(&UpdateData::productFile);
        return copy_index_file(session, product, in_install_dir(session, product));
    }
    return UPDATE_OK;
}
