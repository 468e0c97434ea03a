// Digest managers and sets of managers.
#include "common/digest_manager.h"

#include <openssl/crypto.h>

#include <new>

#include "base/kx_no_memory.h"
#include "common/update_codes.h"

namespace {

// Only the algorithm numbers 0 and 1 are accepted; Init and the set functions use this check to
// reject others before allocating anything.
bool known_algorithm(int algorithm) {
    return algorithm == UPDCOM_DIGEST_MD5 || algorithm == UPDCOM_DIGEST_SHA256;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MD5.

int UpdcomDigestManagerMD5Init(UpdcomDigestManager* manager) {
    // Init runs only on an empty context, so a second call cannot overwrite a running digest.
    if (manager == nullptr || !std::holds_alternative<std::monostate>(manager->context)) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    // emplace builds a fresh context with finished false and an all-zero result array.
    auto& md5 = manager->context.emplace<UpdcomDigestContextMD5>();
    if (!md5_init(&md5.state)) {
        // On failure the context goes back to monostate, so later appends and finishes see no MD5
        // context and refuse or do nothing.
        manager->context.emplace<std::monostate>();
        return UPDATE_ERR_NO_MEMORY;
    }
    return UPDATE_OK;
}

int UpdcomDigestManagerMD5Append(UpdcomDigestManager* manager, const void* bytes,
                                 std::size_t length) {
    if (manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    auto* md5 = std::get_if<UpdcomDigestContextMD5>(&manager->context);
    if (md5 == nullptr || md5->finished) return UPDATE_ERR_INVALID_ARGUMENT;
    // An empty append is accepted even with null bytes, because the length check comes before the
    // null check.
    if (length == 0) return UPDATE_OK;
    if (bytes == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    if (!md5_append(&md5->state, static_cast<const md5_byte_t*>(bytes), length)) {
        return UPDATE_ERR_DIGEST_COMPUTE;
    }
    return UPDATE_OK;
}

void UpdcomDigestManagerMD5Finish(UpdcomDigestManager* manager, const unsigned char** digest,
                                  std::size_t* length) {
    if (manager == nullptr) return;
    auto* md5 = std::get_if<UpdcomDigestContextMD5>(&manager->context);
    if (md5 == nullptr) return;
    // Only the first finish computes the digest; later calls hand out the same stored result.
    if (!md5->finished) {
        md5->finished = true;
        // If the library call fails, the result is zeroed rather than left partly written, and no
        // error code reaches the caller.
        if (!md5_finish(&md5->state, md5->result.data())) md5->result.fill(0);
    }
    if (digest != nullptr) *digest = md5->result.data();
    if (length != nullptr) *length = md5->result.size();
}

void UpdcomDigestManagerMD5Uninit(UpdcomDigestManager* manager) {
    if (manager == nullptr) return;
    if (auto* md5 = std::get_if<UpdcomDigestContextMD5>(&manager->context)) {
        // The result bytes are wiped before the variant member is destroyed by the emplace below.
        OPENSSL_cleanse(md5->result.data(), md5->result.size());
    }
    // Freeing the EVP context wipes the algorithm state.
    manager->context.emplace<std::monostate>();
}

// ---------------------------------------------------------------------------------------------
// SHA-256.

int UpdcomDigestManagerSHA256Init(UpdcomDigestManager* manager) {
    if (manager == nullptr || !std::holds_alternative<std::monostate>(manager->context)) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    auto& sha = manager->context.emplace<UpdcomDigestContextSHA256>();
    sha.state.reset(EVP_MD_CTX_new());
    // A failed allocation or init resets the context to monostate, which destroys any EVP context
    // that was made.
    if (!sha.state || EVP_DigestInit_ex(sha.state.get(), EVP_sha256(), nullptr) != 1) {
        manager->context.emplace<std::monostate>();
        return UPDATE_ERR_NO_MEMORY;
    }
    return UPDATE_OK;
}

int UpdcomDigestManagerSHA256Append(UpdcomDigestManager* manager, const void* bytes,
                                    std::size_t length) {
    if (manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    auto* sha = std::get_if<UpdcomDigestContextSHA256>(&manager->context);
    // Null bytes are refused here before the zero-length check. The front
    // UpdcomDigestManagerAppend returns early for length 0, so through the front both algorithms
    // treat empty input alike.
    if (sha == nullptr || sha->finished || bytes == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    if (length == 0) return UPDATE_OK;
    if (EVP_DigestUpdate(sha->state.get(), bytes, length) != 1) return UPDATE_ERR_DIGEST_COMPUTE;
    return UPDATE_OK;
}

void UpdcomDigestManagerSHA256Finish(UpdcomDigestManager* manager, const unsigned char** digest,
                                     std::size_t* length) {
    if (manager == nullptr) return;
    auto* sha = std::get_if<UpdcomDigestContextSHA256>(&manager->context);
    if (sha == nullptr) return;
    if (!sha->finished) {
        sha->finished = true;
        unsigned int written = 0;
        // written must equal the 32-byte result size, or the result is zeroed just as on a failed
        // call.
        if (EVP_DigestFinal_ex(sha->state.get(), sha->result.data(), &written) != 1 ||
            written != sha->result.size()) {
            sha->result.fill(0);
        }
    }
    if (digest != nullptr) *digest = sha->result.data();
    if (length != nullptr) *length = sha->result.size();
}

void UpdcomDigestManagerSHA256Uninit(UpdcomDigestManager* manager) {
    if (manager == nullptr) return;
    if (auto* sha = std::get_if<UpdcomDigestContextSHA256>(&manager->context)) {
        OPENSSL_cleanse(sha->result.data(), sha->result.size());
    }
    manager->context.emplace<std::monostate>();
}

// ---------------------------------------------------------------------------------------------
// The manager front.

int UpdcomDigestManagerInit(UpdcomDigestManager** manager, int algorithm) {
    if (manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    *manager = nullptr;
    if (!known_algorithm(algorithm)) return UPDATE_ERR_DIGEST_UNKNOWN_ALGORITHM;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        auto made = std::make_unique<UpdcomDigestManager>();
        int rc = UPDATE_OK;
        if (algorithm == UPDCOM_DIGEST_MD5) {
            rc = UpdcomDigestManagerMD5Init(made.get());
            made->append = UpdcomDigestManagerMD5Append;
            made->finish = UpdcomDigestManagerMD5Finish;
            made->release = UpdcomDigestManagerMD5Uninit;
        } else {
            rc = UpdcomDigestManagerSHA256Init(made.get());
            made->append = UpdcomDigestManagerSHA256Append;
            made->finish = UpdcomDigestManagerSHA256Finish;
            made->release = UpdcomDigestManagerSHA256Uninit;
        }
        // On a failed algorithm Init, made is freed by unique_ptr when the lambda returns, and its
        // context is already back to monostate.
        if (rc != UPDATE_OK) return rc;
        *manager = made.release();
        return UPDATE_OK;
    });
}

int UpdcomDigestManagerAppend(UpdcomDigestManager* manager, const void* bytes, std::size_t length) {
    if (manager == nullptr || manager->append == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // A zero length returns before the operation is called, so empty input never reaches the
    // per-algorithm null checks on bytes.
    if (length == 0) return UPDATE_OK;
    return manager->append(manager, bytes, length);
}

void UpdcomDigestManagerFinish(UpdcomDigestManager* manager, const unsigned char** digest,
                               std::size_t* length) {
    if (manager == nullptr || manager->finish == nullptr) return;
    manager->finish(manager, digest, length);
}

void UpdcomDigestManagerUninit(UpdcomDigestManager** manager) {
    if (manager == nullptr || *manager == nullptr) return;
    // The manager is owned by a unique_ptr while release runs, so it is freed once release
    // returns; the caller's reference is nulled before that.
    std::unique_ptr<UpdcomDigestManager> owned(*manager);
    *manager = nullptr;
    if (owned->release != nullptr) owned->release(owned.get());
}

// ---------------------------------------------------------------------------------------------
// Sets.

int UpdcomDigestManagerSetInit(UpdcomDigestManagerSet** set) {
    // A non-null *set is refused, so an existing set is not overwritten and lost.
    if (set == nullptr || *set != nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        *set = std::make_unique<UpdcomDigestManagerSet>().release();
        return UPDATE_OK;
    });
}

int UpdcomDigestManagerSetAdd(UpdcomDigestManagerSet* set, int algorithm) {
    if (set == nullptr) return UPDATE_ERR_NOT_INITIALIZED;
    // Members can be added only before the first append; a member added later would miss data
    // already fed to the others.
    if (!known_algorithm(algorithm) || set->fed) return UPDATE_ERR_INVALID_ARGUMENT;
    UpdcomDigestManager* made = nullptr;
    const int rc = UpdcomDigestManagerInit(&made, algorithm);
    if (rc != UPDATE_OK) return rc;
    // The manager is held in an owning pointer before the insert, so it is freed if the insert
    // throws.
    UpdcomDigestManagerPtr member(made);
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        // insert_or_assign replaces, and so releases, an earlier manager of the same algorithm.
        set->members.insert_or_assign(algorithm, std::move(member));
        return UPDATE_OK;
    });
}

int UpdcomDigestManagerSetAppend(UpdcomDigestManagerSet* set, const void* bytes,
                                 std::size_t length) {
    if (set == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // fed is set before anything else, even for a set with no members or an append that fails.
    set->fed = true;
    // std::map iterates by key, so MD5 (0) is fed before SHA-256 (1); a failure leaves later
    // members without this block.
    for (auto& [algorithm, member] : set->members) {
        const int rc = UpdcomDigestManagerAppend(member.get(), bytes, length);
        if (rc != UPDATE_OK) return rc;
    }
    return UPDATE_OK;
}

void UpdcomDigestManagerSetFinish(UpdcomDigestManagerSet* set, int algorithm,
                                  const unsigned char** digest, std::size_t* length) {
    if (set == nullptr || !known_algorithm(algorithm)) return;
    const auto found = set->members.find(algorithm);
    if (found == set->members.end()) return;
    UpdcomDigestManagerFinish(found->second.get(), digest, length);
}

void UpdcomDigestManagerSetUninit(UpdcomDigestManagerSet** set) {
    if (set == nullptr || *set == nullptr) return;
    // Destroying the set destroys its map, and each UpdcomDigestManagerPtr member then runs
    // UpdcomDigestManagerUninit.
    std::unique_ptr<UpdcomDigestManagerSet> owned(*set);
    *set = nullptr;
}
