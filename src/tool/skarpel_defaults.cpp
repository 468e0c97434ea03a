// The defaults step after the option checks: platform, names and the staging directory.
#include <cstdio>

#include "common/path_util.h"
#include "common/text_util.h"
#include "tool/skarpel_data.h"
#include "tool/skarpel_directories.h"
#include "tool/skarpel_platform.h"

namespace {

int store(char** field, const KX_string& value) { return UpdcomUtilsTcharCopy(field, value.c_str()); }

// The staging directory is made fresh inside the install directory, so that neither a failed
// run's leftovers nor a user's folder of that name end up in the bundle, and two runs never share
// one.
int make_staging_directory(SkarpelData* data) {
    KX_string prefix = data->platform;
    KX_string_append_cstr(&prefix, "-tmp-");
    KX_string staging;
    const int result = SkarpelMakeFreshDirectory(data->stagingDirectory, prefix.c_str(), &staging);
    if (result != 0) return result;
    data->stagingDirectory = staging;
    data->stagingDirectoryMade = true;
    return store(&data->update.installDir, staging);
}

}  // namespace

int SkarpelHelperSetDefaultParameters(SkarpelData* data) {
    if (data->platform.empty() && SkarpelDetectPlatform(data, &data->platform) != 0) {
        std::puts("Cannot detect platform");
        return -1;
    }
    data->archivePath = data->stagingDirectory;
    int result =
        UpdcomUtilsCreatePath(&data->archivePath, SkarpelHelperArchiveName(data->platform,
                                                                           data->engineKind));
    if (result != 0) return result;

    const int row = SkarpelHelperGetPlatformIndex(data->platform.c_str());
    if (row < 0) return 0;
    KX_string info_file;
    result = SkarpelHelperInfoFilePath(row, data->engineKind, &info_file);
    if (result == 0) {
        data->infoFilePath = info_file;
        data->productRootPath = KX_string::from(g_SkarpelPlatforms[row].productRoot);
        result = store(&data->update.productInfoFile, info_file);
        if (result == 0) result = store(&data->update.productRoot, data->productRootPath);
        if (result == 0) result = make_staging_directory(data);
    }
    if (result == 0 && data->backupDirectory.empty()) {
        data->backupDirectory = data->stagingDirectory;
        result = UpdcomUtilsCreatePathCstr(&data->backupDirectory, "skarpel_backup");
        data->backupDirectoryMade = SkarpelPathIsFree(data->backupDirectory);
        if (result == 0) result = store(&data->update.backupDir, data->backupDirectory);
    }
    data->update.installMode = true;
    data->update.intranet = true;
    data->update.dnsResolve = false;
    return result;
}
