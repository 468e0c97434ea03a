// Result codes of the update engine and its common utilities.
//
// 0 is success; 501 to 604 are the engine's outcomes. They travel unchanged from the place where a
// failure is found up to the caller, and `UpdateStrError` maps each to a message identifier.
#pragma once

#include <utility>

#include "base/kx_no_memory.h"

inline constexpr int UPDATE_OK = 0;
inline constexpr int UPDATE_NOTHING_TO_UPDATE = 501;
inline constexpr int UPDATE_ERR_RESOLVE_SERVER = 502;
inline constexpr int UPDATE_ERR_ARCHIVE_IO = 503;
inline constexpr int UPDATE_ERR_LZMA = 504;
inline constexpr int UPDATE_ERR_ZLIB = 505;
inline constexpr int UPDATE_ERR_UNKNOWN_ARCHIVE = 506;
inline constexpr int UPDATE_ERR_TRANSFER_INIT = 509;
inline constexpr int UPDATE_ERR_NETWORK_TRANSFER = 510;
inline constexpr int UPDATE_ERR_LOCAL_TRANSFER = 511;
inline constexpr int UPDATE_ERR_UNSUPPORTED_SOURCE = 513;
inline constexpr int UPDATE_ERR_DIGEST_MISMATCH = 514;
inline constexpr int UPDATE_ERR_DIGEST_UNKNOWN_ALGORITHM = 515;
inline constexpr int UPDATE_ERR_DIGEST_COMPUTE = 516;
inline constexpr int UPDATE_ERR_DIGEST_BAD_HEX = 517;
inline constexpr int UPDATE_ERR_DIGEST_ELEMENT = 518;
inline constexpr int UPDATE_ERR_INTEGRITY = 519;
inline constexpr int UPDATE_ERR_CREATE_DOWNLOAD_DIR = 520;
inline constexpr int UPDATE_ERR_FILE_DIGEST = 521;
inline constexpr int UPDATE_ERR_CANCELLED = 522;
inline constexpr int UPDATE_ERR_MARK_FILE = 524;
inline constexpr int UPDATE_ERR_MODULE_UNNAMED_ELEMENT = 525;
inline constexpr int UPDATE_ERR_FILE_UNNAMED_ELEMENT = 526;
inline constexpr int UPDATE_ERR_MARK_TREE = 527;
inline constexpr int UPDATE_ERR_MARK_FILE_UNNAMED_ELEMENT = 528;
inline constexpr int UPDATE_ERR_MARK_FILE_NO_NAME = 529;
inline constexpr int UPDATE_DIGEST_DIFFERS = 530;
inline constexpr int UPDATE_ERR_INTRANET_SETTINGS = 531;
inline constexpr int UPDATE_ERR_INTERNET_SETTINGS = 532;
inline constexpr int UPDATE_ERR_PRODUCT_FILE = 533;
inline constexpr int UPDATE_ERR_XML_LOAD = 534;
inline constexpr int UPDATE_ERR_PRODUCT_INFO_TREE = 535;
inline constexpr int UPDATE_ERR_INCLUDE_VALUE = 536;
inline constexpr int UPDATE_ERR_NO_SERVER = 537;
inline constexpr int UPDATE_ERR_INCLUDE_NO_MODULE = 538;
inline constexpr int UPDATE_ERR_INSERT_CHILD = 539;
inline constexpr int UPDATE_ERR_INSERT_ELEMENT = 540;
inline constexpr int UPDATE_ERR_INSERT_ATTRIBUTE = 541;
inline constexpr int UPDATE_ERR_NO_INSTALL_DIR = 542;
inline constexpr int UPDATE_ERR_NO_TEMP_DIR = 543;
inline constexpr int UPDATE_ERR_SIZE_TREE = 544;
inline constexpr int UPDATE_ERR_SIZE_FILE = 545;
inline constexpr int UPDATE_ERR_SIZE_DELTA = 546;
inline constexpr int UPDATE_ERR_DOWNLOAD_MODULE = 547;
inline constexpr int UPDATE_ERR_DOWNLOAD_MODULE_PATHS = 548;
inline constexpr int UPDATE_ERR_DOWNLOAD_FILE = 549;
inline constexpr int UPDATE_ERR_DOWNLOAD_SIZE = 550;
inline constexpr int UPDATE_ERR_DELTA = 551;
inline constexpr int UPDATE_ERR_PATCH_UNNAMED_ELEMENT = 552;
inline constexpr int UPDATE_ERR_PATCH_NAMES = 553;
inline constexpr int UPDATE_ERR_PATCH_KIND = 554;
inline constexpr int UPDATE_ERR_PATCH_APPLY = 555;
inline constexpr int UPDATE_ERR_INVALID_ARGUMENT = 556;
inline constexpr int UPDATE_ERR_NO_MEMORY = 557;
inline constexpr int UPDATE_ERR_UNDEFINED_VARIABLE = 558;
inline constexpr int UPDATE_ERR_COPY_FILE = 559;
inline constexpr int UPDATE_ERR_SIGNATURE = 560;
inline constexpr int UPDATE_ERR_DIGEST_NEXT_SERVER = 561;
inline constexpr int UPDATE_ERR_SERVER_UNREACHABLE = 562;
inline constexpr int UPDATE_ERR_OLDER_VERSION = 563;
inline constexpr int UPDATE_ERR_ROLLBACK_MODULE = 564;
inline constexpr int UPDATE_ERR_CHILD_EXEC = 565;
inline constexpr int UPDATE_ERR_INSTALL_COPY = 566;
inline constexpr int UPDATE_ERR_INSTALL_FILE_NO_NAME = 567;
inline constexpr int UPDATE_ERR_INSTALL_FILE_UNNAMED_ELEMENT = 568;
inline constexpr int UPDATE_ERR_INSTALL_MODULE_UNNAMED_ELEMENT = 569;
inline constexpr int UPDATE_ERR_EXTERNAL_PROGRAM = 570;
inline constexpr int UPDATE_SELFUPDATE_STARTED = 571;
inline constexpr int UPDATE_ERR_MODULE_ELEMENT = 572;
inline constexpr int UPDATE_ERR_SELFUPDATE_SETTINGS_WRITE = 573;
inline constexpr int UPDATE_ERR_SELFUPDATE_SETTINGS_READ = 574;
inline constexpr int UPDATE_ERR_NO_MODULE_LIST = 575;
inline constexpr int UPDATE_ERR_PRETEST_NO_MODULE_LIST = 576;
inline constexpr int UPDATE_ERR_PRETEST_COPY = 577;
inline constexpr int UPDATE_ERR_INSTALL_INDEX = 578;
inline constexpr int UPDATE_ERR_DEPEND_MODULE = 579;
inline constexpr int UPDATE_ERR_ROLLED_BACK = 580;
inline constexpr int UPDATE_USAGE_PRINTED = 581;
inline constexpr int UPDATE_VERSION_PRINTED = 582;
inline constexpr int UPDATE_ERR_INTERNET_PROTOCOL = 583;
inline constexpr int UPDATE_ERR_AUTH_TYPE = 584;
inline constexpr int UPDATE_OPTION_NOT_FOUND = 585;
inline constexpr int UPDATE_ERR_PARSER_SETUP = 587;
inline constexpr int UPDATE_ERR_MESSAGE_NOT_FOUND = 588;
inline constexpr int UPDATE_ERR_NO_BACKUP_DIR = 589;
inline constexpr int UPDATE_ERR_REMOVE_DIR = 590;
inline constexpr int UPDATE_ERR_CMDLINE = 591;
inline constexpr int UPDATE_ERR_CONFIG_FILE = 592;
inline constexpr int UPDATE_ERR_NOT_INITIALIZED = 593;
inline constexpr int UPDATE_ERR_NO_MODULE_TO_UPDATE = 594;
inline constexpr int UPDATE_ERR_WHOLE_FILE_OPEN = 595;
inline constexpr int UPDATE_ERR_WHOLE_FILE_READ = 596;
inline constexpr int UPDATE_ERR_WHOLE_FILE_SIZE = 597;
inline constexpr int UPDATE_ERR_WHOLE_FILE_WRITE = 598;
inline constexpr int UPDATE_ERR_WHOLE_FILE = 599;
inline constexpr int UPDATE_ERR_NO_CACHE_DIR = 600;
inline constexpr int UPDATE_ERR_CACHE_VERSION = 601;
inline constexpr int UPDATE_ERR_CACHE_VERSION_ELEMENT = 602;
inline constexpr int UPDATE_ERR_CACHE_FILL = 603;
inline constexpr int UPDATE_ERR_CACHE_MISMATCH = 604;

// The allocation guard (base/kx_no_memory.h) with the engine's answer, 557.
template <typename Work>
int UpdcomGuardNoMemory(Work&& work) noexcept {
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, std::forward<Work>(work));
}
