/*
 * Checks the record that configures an update run: UpdateDataInit must set every number to its
 * default and every pointer to null, and UpdateDataUninit must free strings only when the record
 * is flagged as their owner. It also checks that UpdateStrError and UpdateGetError map each error
 * code to the same message number. Both record functions refuse a null record with
 * UPDATE_ERR_INVALID_ARGUMENT.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/string_map.h"
#include "engine/update.h"

namespace {

TEST(UpdateData, InitSetsTheDefaults) {
    UpdateData data;
    // Filling the record with a nonzero byte pattern first means any field that UpdateDataInit
    // forgets to set keeps 0xA5 bytes and fails its comparison, even where the expected default is
    // zero.
    std::memset(&data, 0xA5, sizeof data);
    ASSERT_EQ(UpdateDataInit(&data), UPDATE_OK);
    // Each row carries the field name so that a failed EXPECT_EQ reports which default is wrong.
    // All values widen to long long, so flags, counts and booleans compare in one loop.
    const struct {
        const char* field;
        long long actual;
        long long expected;
    } numbers[] = {
        {"flags", data.flags, 0},
        {"proxyPort", data.proxyPort, 8080},
        {"retries", data.retries, 0},
        {"retryTimeout", data.retryTimeout, 0},
        {"connectTimeout", data.connectTimeout, 120},
        {"receiveTimeout", data.receiveTimeout, 120},
        {"extProgramTimeout", data.extProgramTimeout, 1800},
        {"downloadBufferSize", data.downloadBufferSize, 16384},
        {"ipv4PeakServerLimit", data.ipv4PeakServerLimit, 0},
        {"ipv6PeakServerLimit", data.ipv6PeakServerLimit, 0},
        {"internetServerOrder", data.internetServerOrder, 2},
        {"intranetServerOrder", data.intranetServerOrder, 2},
        {"reservedInt", data.reservedInt, 0},
        {"internetProtocol", data.internetProtocol, 0},
        {"authType", data.authType, 8},
        {"useSystemProxy", data.useSystemProxy, 0},
        {"installMode", data.installMode, 1},
        {"markDirtyFiles", data.markDirtyFiles, 1},
        {"isDirtyDefault", data.isDirtyDefault, 1},
        {"intranet", data.intranet, 0},
        {"skipMasterFile", data.skipMasterFile, 0},
        {"ignoreServersList", data.ignoreServersList, 0},
        {"checkIfUpdateAvailable", data.checkIfUpdateAvailable, 0},
        {"copyIndexFiles", data.copyIndexFiles, 1},
        {"processIdxFiles", data.processIdxFiles, 0},
        {"tempFileNames", data.tempFileNames, 0},
        {"checkExistingFiles", data.checkExistingFiles, 1},
        {"forceUpdate", data.forceUpdate, 0},
        {"signatureCheck", data.signatureCheck, 0},
        {"signatureInfoCheck", data.signatureInfoCheck, 0},
        {"deltaUpdate", data.deltaUpdate, 1},
        {"versionCheck", data.versionCheck, 1},
        {"resolveServerAddresses", data.resolveServerAddresses, 1},
        {"skipSelfupdate", data.skipSelfupdate, 1},
        {"depend", data.depend, 0},
        {"dnsResolve", data.dnsResolve, 1},
    };
    for (const auto& n : numbers) EXPECT_EQ(n.actual, n.expected) << n.field;
    // Every owned or borrowed pointer in the record must come out of UpdateDataInit as null, so a
    // later UpdateDataUninit has nothing stale to free.
    const void* pointers[] = {
        data.variables,        data.moduleInstallPaths, data.userAgent,        data.shareUsername,
        data.sharePassword,    data.proxyHost,          data.proxyUsername,    data.proxyPassword,
        data.installDir,       data.pretestInstallDir,  data.backupDir,        data.tempDir,
        data.cacheDir,         data.masterFile,         data.localMasterFile,  data.peakHandlingServers,
        data.internetServers,  data.productFile,        data.productInfoFile,  data.localProductInfoFile,
        data.productRoot,      data.intranetServers,    data.programName,      data.commandLine,
        data.updateModulesList, data.selfupdateSettingsFile, data.messageResource, data.logContext,
    };
    for (const void* pointer : pointers) EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(UpdateDataInit(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
}

// Without UPDATE_DATA_OWNS_STRINGS the record only borrows its strings, so a caller-owned buffer
// must survive UpdateDataUninit untouched. With the flag set, the same call frees each string and
// the variables list and sets the pointers to null.
TEST(UpdateData, UninitFreesOnlyWhatTheRecordOwns) {
    UpdateData data;
    UpdateDataInit(&data);
    char borrowed[] = "/caller/owned";
    data.installDir = borrowed;
    EXPECT_EQ(UpdateDataUninit(&data), UPDATE_OK);  // flag clear: nothing is freed
    EXPECT_EQ(data.installDir, borrowed);

    UpdateDataInit(&data);
    // The flag is set before the strings are allocated, so UpdateDataUninit treats them as the
    // record's own and frees them.
    data.flags |= UPDATE_DATA_OWNS_STRINGS;
    ASSERT_EQ(UpdateUtilsTcharCopy(&data.installDir, "/opt/product"), UPDATE_OK);
    ASSERT_EQ(UpdateUtilsTcharCopy(&data.proxyPassword, "secret"), UPDATE_OK);
    UpdcomStringMap* map = nullptr;
    ASSERT_EQ(UpdcomStringMapInit(&map), UPDATE_OK);
    UpdcomStringMapAddElement(map, KX_string::from("A"), KX_string::from("1"), 1, 0);
    ASSERT_EQ(UpdcomUtilsFillUpdateDataVariables(&data.variables, map), UPDATE_OK);
    UpdcomStringMapUninit(&map);

    EXPECT_EQ(UpdateDataUninit(&data), UPDATE_OK);
    EXPECT_EQ(data.installDir, nullptr);
    EXPECT_EQ(data.proxyPassword, nullptr);
    EXPECT_EQ(data.variables, nullptr);
    // This second call works because the first one left installDir, proxyPassword and variables
    // null.
    EXPECT_EQ(UpdateDataUninit(&data), UPDATE_OK);  // a second release is harmless
    EXPECT_EQ(UpdateDataUninit(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
}

// Both lookup functions must return the same message number for every code. Codes outside the
// mapped set, here 10000, 0, 501, 593 and -1, all fall to message 10.
TEST(UpdateError, CodesToMessages) {
    const struct {
        int code;
        int message;
    } cases[] = {
        {10000, 10}, {521, 73}, {559, 101}, {503, 11}, {555, 55}, {558, 3},  {539, 56},
        {540, 44},   {0, 10},   {501, 10},  {593, 10}, {-1, 10},  {556, 103}, {557, 104},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateStrError(c.code), c.message) << c.code;
        EXPECT_EQ(UpdateGetError(c.code), c.message) << c.code;
    }
}

}  // namespace
