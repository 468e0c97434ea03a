// The result codes that the signature checks store through their code argument, and the one way a
// check step fails with one of them.
#pragma once

#include <cstdint>

enum KxSignCode : uint32_t {
    KXSIGN_FILE_MISSING = 1,
    KXSIGN_CANNOT_OPEN = 2,  // with a true result: accepted through the older trailer
    KXSIGN_NO_MEMORY = 3,    // with a true result: accepted through the signature frame
    KXSIGN_INVALID_ARGUMENT = 4,
    KXSIGN_BAD_EXECUTABLE_HEADER = 5,
    KXSIGN_NO_FRAME = 7,
    KXSIGN_MALFORMED_FRAME = 8,
    KXSIGN_MODIFIED = 9,
    KXSIGN_NO_RSA_ENTRY = 10,
    KXSIGN_SECOND_KEY = 11,
    KXSIGN_READ_ERROR = 13,
};
// The codes of a check that returned true share their numbers with two failures; the result tells
// them apart.
inline constexpr uint32_t KXSIGN_ACCEPTED_BY_TRAILER = KXSIGN_CANNOT_OPEN;
inline constexpr uint32_t KXSIGN_ACCEPTED_BY_FRAME = KXSIGN_NO_MEMORY;

// Stores `failure` and returns false, so that a step ends with `return KXSIGN_Fail(code, ...)`.
inline bool KXSIGN_Fail(uint32_t* code, KxSignCode failure) {
    *code = failure;
    return false;
}
