// The platform table and the look-ups over it.
#include "tool/skarpel_platform.h"

#include <strings.h>

#include "common/os_checker.h"
#include "common/path_util.h"
#include "tool/skarpel_data.h"

// Each row holds the name accepted by the platform option, the identifier the OS checker reports,
// the info file path for the default engine, and a fourth text. win32 and win_kx13 share the
// identifier WIN32.
const SkarpelPlatform g_SkarpelPlatforms[] = {
    {"freebsd_v62", "FREEBSD_6_I386", "/idx/skarpel-freebsd_v62-int.info.gz", "/"},
    {"linux_glibc22", "LINUX_GLIBC22_I386", "/idx/skarpel-linux_glibc22-int.info.gz", "/"},
    {"linux_glibc22_s390", "LINUX_GLIBC22_S390", "/idx/skarpel-linux_glibc22_s390-int.info.gz",
     "/"},
    {"openbsd_v39", "OPENBSD_39_I386", "/idx/skarpel-openbsd_v39-int.info.gz", "/"},
    {"solaris_sparc", "SOLARIS_7_SPARC", "/idx/skarpel-solaris_sparc-int.info.gz", "/"},
    {"solaris_sparc64_v8", "SOLARIS_7_SPARC_X64", "/idx/skarpel-solaris_sparc64_v8-int.info.gz",
     "/"},
    {"linux_glibc24_x86_64", "LINUX_GLIBC22_X64", "/idx/skarpel-linux_glibc24_x86_64-int.info.gz",
     "/"},
    {"macosx_x86_32", "MACOS_105_I386", "/idx/skarpel-macosx_x86_32-int.info.gz", "/"},
    {"macosx_x86_64", "MACOS_106_X64", "/idx/skarpel-macosx_x86_64-int.info.gz", "/"},
    {"win32", "WIN32", "/idx/skarpel-win32-int.info.gz", "/"},
    {"win64", "WIN64", "/idx/skarpel-win64-int.info.gz", "/"},
    {"win_kx13", "WIN32", "/idx/skarpel13-win32-int.info.gz", "/"},
};
const int g_SkarpelPlatformCount = static_cast<int>(std::size(g_SkarpelPlatforms));

int SkarpelHelperGetPlatformIndex(const char* name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < g_SkarpelPlatformCount; ++i) {
        // Matched in any case, so "WIN64" finds row 10; returns -1 for null or an unknown name.
        if (strcasecmp(g_SkarpelPlatforms[i].name, name) == 0) return i;
    }
    return -1;
}

int SkarpelHelperGetOsIndex(const char* os_identifier) {
    if (os_identifier == nullptr) return -1;
    for (int i = 0; i < g_SkarpelPlatformCount; ++i) {
        // The first match wins, so WIN32 always gives win32 (row 9) and never win_kx13 (row 11).
        if (strcasecmp(g_SkarpelPlatforms[i].osIdentifier, os_identifier) == 0) return i;
    }
    return -1;
}

void SkarpelHelperGetPlatforms(KX_string* out) {
    for (int i = 0; i < g_SkarpelPlatformCount; ++i) {
        // Appends to *out without clearing it, giving for example 'freebsd_v62', 'linux_glibc22',
        // and so on up to 'win_kx13'.
        if (i > 0) KX_string_append_cstr(out, ", ");
        KX_string_append_cstr(out, "'");
        KX_string_append_cstr(out, g_SkarpelPlatforms[i].name);
        KX_string_append_cstr(out, "'");
    }
}

// Exact, case-sensitive match, unlike the table look-ups.
bool SkarpelHelperIsWin32Platform(const KX_string& name) { return name.view() == "win32"; }

bool SkarpelHelperIsWin32KX13Platform(const KX_string& name) { return name.view() == "win_kx13"; }

bool SkarpelHelperIsWin32GenericPlatform(const KX_string& name) {
    return SkarpelHelperIsWin32Platform(name) || SkarpelHelperIsWin32KX13Platform(name);
}

KX_string SkarpelHelperArchiveName(const KX_string& platform, int engine_kind) {
    const bool next = engine_kind == SKARPEL_ENGINE_NEXT;
    // Both Windows names share one archive name per engine; other platforms carry their name, so
    // linux_glibc22 with the next engine gives xskarpel-linux_glibc22-int.zip.
    if (SkarpelHelperIsWin32GenericPlatform(platform)) {
        return KX_string::from(next ? "xvdf_skarpel.zip" : "vdf_skarpel.zip");
    }
    KX_string name = KX_string::from(next ? "xskarpel-" : "skarpel-");
    KX_string_append(&name, platform);
    KX_string_append_cstr(&name, "-int.zip");
    return name;
}

int SkarpelHelperInfoFilePath(int row, int engine_kind, KX_string* out) {
    // Returns 22 for a row outside 0 to count - 1 or a null out; the default engine gets the table
    // path unchanged.
    if (row < 0 || row >= g_SkarpelPlatformCount || out == nullptr) return 22;
    const KX_string path = KX_string::from(g_SkarpelPlatforms[row].infoFilePath);
    if (engine_kind != SKARPEL_ENGINE_NEXT) {
        *out = path;
        return 0;
    }
    KX_string directory = path;
    int result = PathRemoveLast(&directory, '/');
    KX_string name;
    if (result == 0) result = PathGetLast(&name, path, '/');
    if (result != 0) return result;
    KX_string joined = directory;
    // The next engine's file has an x before its name: with directory /idx and name
    // skarpel-win32-int.info.gz the result is /idx/xskarpel-win32-int.info.gz. A failed append
    // returns 12.
    if (!KX_string_append_cstr(&joined, "/x") || !KX_string_append(&joined, name)) return 12;
    *out = joined;
    return 0;
}

int SkarpelDetectPlatform(SkarpelData*, KX_string* out) {
    KX_string computer;
    // Returns -1 when the computer's version string cannot be read or matches no row; the
    // SkarpelData argument is not used.
    if (UpdcomOsCheckerGetComputerVersionString(&computer) != 0) return -1;
    const int row = SkarpelHelperGetOsIndex(computer.c_str());
    if (row < 0) return -1;
    *out = KX_string::from(g_SkarpelPlatforms[row].name);
    return 0;
}
