// Digest managers: one running digest whose algorithm (MD5 or SHA-256) is chosen when it is made,
// and sets of managers that are fed the same data in one pass.
//
// A manager goes: made (context ready) -> any number of appends -> finish (the result area is
// filled) -> released. A set goes: made -> members added -> fed (first append; no more members)
// -> finished per algorithm -> released.
//
// The functions keep the C calling style of the engine (codes as int, out-parameters by pointer,
// "Uninit" releases and nulls the reference); C++ callers may hold managers and sets in the
// owning pointers UpdcomDigestManagerPtr and UpdcomDigestManagerSetPtr instead.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <variant>

#include "common/digest_md5.h"

// Algorithm numbers.
inline constexpr int UPDCOM_DIGEST_MD5 = 0;
inline constexpr int UPDCOM_DIGEST_SHA256 = 1;

inline constexpr std::size_t UPDCOM_DIGEST_MD5_BYTES = 16;
inline constexpr std::size_t UPDCOM_DIGEST_SHA256_BYTES = 32;
inline constexpr std::size_t UPDCOM_DIGEST_MAX_BYTES = 32;

// MD5 state followed by its 16-byte result area.
struct UpdcomDigestContextMD5 {
    md5_state_t state;
    std::array<md5_byte_t, UPDCOM_DIGEST_MD5_BYTES> result{};
    bool finished = false;
};

// SHA-256 state followed by its 32-byte result area.
struct UpdcomDigestContextSHA256 {
    UniqueEvpMdContext state;
    std::array<unsigned char, UPDCOM_DIGEST_SHA256_BYTES> result{};
    bool finished = false;
};

struct UpdcomDigestManager;

using UpdcomDigestAppendOp = int (*)(UpdcomDigestManager* manager, const void* bytes,
                                     std::size_t length);
using UpdcomDigestFinishOp = void (*)(UpdcomDigestManager* manager, const unsigned char** digest,
                                      std::size_t* length);
using UpdcomDigestReleaseOp = void (*)(UpdcomDigestManager* manager);

struct UpdcomDigestManager {
    // The algorithm's state and result area; empty (monostate) until the algorithm's Init ran.
    std::variant<std::monostate, UpdcomDigestContextMD5, UpdcomDigestContextSHA256> context;
    UpdcomDigestAppendOp append = nullptr;
    UpdcomDigestFinishOp finish = nullptr;
    UpdcomDigestReleaseOp release = nullptr;
};

// Makes a manager for `algorithm`. 0; 556 for a null out pointer; 557 when memory runs out or
// OpenSSL cannot set up its context; 515 for an unknown algorithm. *manager is null after any
// failure.
int UpdcomDigestManagerInit(UpdcomDigestManager** manager, int algorithm);
// Adds bytes. 556 for a null manager, a manager without context, null bytes with a non-zero
// length, or a manager that was already finished; a length of 0 does nothing and returns 0.
int UpdcomDigestManagerAppend(UpdcomDigestManager* manager, const void* bytes, std::size_t length);
// Finishes the digest and hands out a pointer to the result area and its length (16 or 32).
// The pointer stays valid until the manager is released; finishing again hands out the same
// result. With a null manager the outputs are left as they were.
void UpdcomDigestManagerFinish(UpdcomDigestManager* manager, const unsigned char** digest,
                               std::size_t* length);
// Wipes and releases the manager and sets the reference to null (null references are ignored).
void UpdcomDigestManagerUninit(UpdcomDigestManager** manager);

// The per-algorithm operations behind the manager. Init refuses (556) a manager that already
// has a context and gives 557 when OpenSSL cannot set up its context.
int UpdcomDigestManagerMD5Init(UpdcomDigestManager* manager);
int UpdcomDigestManagerMD5Append(UpdcomDigestManager* manager, const void* bytes,
                                 std::size_t length);
void UpdcomDigestManagerMD5Finish(UpdcomDigestManager* manager, const unsigned char** digest,
                                  std::size_t* length);
void UpdcomDigestManagerMD5Uninit(UpdcomDigestManager* manager);
int UpdcomDigestManagerSHA256Init(UpdcomDigestManager* manager);
int UpdcomDigestManagerSHA256Append(UpdcomDigestManager* manager, const void* bytes,
                                    std::size_t length);
void UpdcomDigestManagerSHA256Finish(UpdcomDigestManager* manager, const unsigned char** digest,
                                     std::size_t* length);
void UpdcomDigestManagerSHA256Uninit(UpdcomDigestManager* manager);

struct UpdcomDigestManagerDeleter {
    void operator()(UpdcomDigestManager* manager) const noexcept {
        UpdcomDigestManagerUninit(&manager);
    }
};
using UpdcomDigestManagerPtr = std::unique_ptr<UpdcomDigestManager, UpdcomDigestManagerDeleter>;

// ---------------------------------------------------------------------------------------------
// Sets: several digests of the same data.

struct UpdcomDigestManagerSet {
    std::map<int, UpdcomDigestManagerPtr> members;  // algorithm number -> manager
    bool fed = false;                               // set by the first append
};

// Makes an empty set. 556 when the out pointer is null or already holds a set; 557 when memory
// runs out.
int UpdcomDigestManagerSetInit(UpdcomDigestManagerSet** set);
// Adds a member for `algorithm` (an earlier member of the same algorithm is replaced). 593 for a
// null set; 556 for an algorithm other than 0 and 1 or a set that was already fed; otherwise the
// manager's code.
int UpdcomDigestManagerSetAdd(UpdcomDigestManagerSet* set, int algorithm);
// Appends to every member, stopping at the first error, which it returns; marks the set as fed in
// any case. 556 for a null set.
int UpdcomDigestManagerSetAppend(UpdcomDigestManagerSet* set, const void* bytes,
                                 std::size_t length);
// Finishes the member of `algorithm`; the outputs are left as they were when the set is null or
// has no such member.
void UpdcomDigestManagerSetFinish(UpdcomDigestManagerSet* set, int algorithm,
                                  const unsigned char** digest, std::size_t* length);
// Releases every member and the set and sets the reference to null.
void UpdcomDigestManagerSetUninit(UpdcomDigestManagerSet** set);

struct UpdcomDigestManagerSetDeleter {
    void operator()(UpdcomDigestManagerSet* set) const noexcept {
        UpdcomDigestManagerSetUninit(&set);
    }
};
using UpdcomDigestManagerSetPtr =
    std::unique_ptr<UpdcomDigestManagerSet, UpdcomDigestManagerSetDeleter>;
