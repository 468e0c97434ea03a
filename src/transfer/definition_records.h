// The records exchanged with the product's definition-file libraries: the definitions-update
// plug-in "defupd.so" (entry "defupd_proc") and the scan-engine core "zucore.so" (entry
// "kxe_proc").
//
// Both libraries read and write these records directly, so they are plain C structs in the
// platform's own layout (natural alignment, native byte order, pointers of the platform's size);
// a library built for this platform from this header agrees with the engine on every offset.
// Texts are NUL-terminated in the base library's character set. Lists are singly linked and end
// with a null `next`.
#pragma once

#include <cstdint>

extern "C" {

// One attribute for the plug-in: an element's name and its "value" attribute.
struct VdfAttributeNode {
    char* name;
    char* value;
    VdfAttributeNode* next;
};

// A four-part version number ("1.2.3.4"); all zero when unknown.
struct VdfVersionNumber {
    int32_t part[4];
};

// The release time of a definition file; all zero when unknown.
struct VdfDateTime {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

// One definition file of the VDF module, built from its FILE element (zero-filled otherwise).
struct DorAduateFileNode {
    // The last path component of the FILE's NAME value; points into the index tree.
    const char* fileName;
    // The children of the FILE's DEFUPD element.
    VdfAttributeNode* attributes;
    VdfVersionNumber VdfVersion;
    VdfVersionNumber ReqMinEngine;
    VdfVersionNumber ReqLinkVdf;
    VdfDateTime VdfDate;
    uint8_t reserved[17];
    DorAduateFileNode* next;
};

// The two leading words of the create and engine-core requests.
inline constexpr uint32_t DOR_ADUATE_REQUEST_WORD = 8;
// Size of the information block that the plug-in fills on create.
inline constexpr uint32_t DOR_ADUATE_INFORMATION_SIZE = 72;

// Command 4097 (create a plug-in context).
struct DorAduateCreateRequest {
    uint32_t word0;
    uint32_t word1;
    uint8_t reserved0[16];
    const char* targetDirectory;
    void* reserved1;
    VdfAttributeNode* attributes;   // the module's DEFUPDINIT attributes
    DorAduateFileNode* files;       // the definition-file list
    uint8_t information[DOR_ADUATE_INFORMATION_SIZE];  // written by the plug-in
    void* context;                  // written by the plug-in
};

// One file name of the plug-in's update list; written and owned by the plug-in.
struct DorAduateFileNameNode {
    const char* name;
    DorAduateFileNameNode* next;
};

// Commands 4099 (get the update list) and 4100 (release it).
struct DorAduateUpdateListRequest {
    void* context;
    uint32_t flags;                 // the engine passes 1
    DorAduateFileNameNode* files;   // written by the plug-in on 4099, null before
};

// Command 4101 (get information).
struct DorAduateInfoRequest {
    void* context;
    const char* text;
};

// Command 1 of the engine core (merge the definition files).
struct DorAduateEngineRequest {
    uint32_t word0;
    uint32_t word1;
    uint8_t reserved0[28];
    const char* engineDirectory;
    const char* settingsFile;       // "zuset.dat"
    uint32_t flags;
    const char* definitionsDirectory;
    uint8_t reserved1[12];
};

// Commands of "defupd_proc".
inline constexpr uint32_t DOR_ADUATE_CMD_CREATE = 4097;
inline constexpr uint32_t DOR_ADUATE_CMD_DESTROY = 4098;  // request: the address of the context
inline constexpr uint32_t DOR_ADUATE_CMD_LIST_GET = 4099;
inline constexpr uint32_t DOR_ADUATE_CMD_LIST_RELEASE = 4100;
inline constexpr uint32_t DOR_ADUATE_CMD_INFO_GET = 4101;

// Commands of "kxe_proc".
inline constexpr uint32_t DOR_ADUATE_KXE_CMD_OPEN = 1;    // may set the handle word
inline constexpr uint32_t DOR_ADUATE_KXE_CMD_CLOSE = 6;   // null request; releases the handle
// Flags of the engine-core request.
inline constexpr uint32_t DOR_ADUATE_KXE_FLAG_FIRST = 2;
inline constexpr uint32_t DOR_ADUATE_KXE_FLAG_MERGE = 8;

// The entry points: 0 or the library's error code.
typedef int (*DorAduateDefupdProc)(uint32_t command, void* request, uint32_t zero, void* reserved);
typedef int (*DorAduateKxeProc)(uint32_t command, void* request, uint32_t zero, void** handle);

}  // extern "C"
