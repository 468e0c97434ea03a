/*
 * Turns an OpenSSL private key into the raw big-endian modulus and private exponent used for
 * signing, and accepts only 2048-bit RSA keys with exponent 65537. LoadSigningKeyPem reads a PEM
 * file and passes the key to SigningKeyFromPkey. The SigningKey destructor wipes the private
 * exponent.
 */
#include "signature/signing_key.h"

#include "common/openssl_handles.h"
#include "signature/rsa_block.h"
#include "signature/signature_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>

#include <cstdio>

namespace {

bool fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

// On success `out` owns the BIGNUM and frees it. On failure `out` is left unchanged.
bool bignum_param(const EVP_PKEY* pkey, const char* name, UniqueBignum* out) {
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &value) != 1) return false;
    out->reset(value);
    return true;
}

}  // namespace

SigningKey::~SigningKey() {
    // OPENSSL_cleanse overwrites the bytes in a way the compiler may not drop as a dead store.
    if (!private_exponent.empty()) OPENSSL_cleanse(private_exponent.data(), private_exponent.size());
}

bool SigningKeyFromPkey(const EVP_PKEY* pkey, SigningKey* key, std::string* error) {
    if (pkey == nullptr || key == nullptr) return fail(error, "no key");
    if (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) return fail(error, "not an RSA key");
    // A public-only key has no D parameter, so the third lookup fails and the key is refused as
    // not private.
    UniqueBignum n, e, d;
    if (!bignum_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) ||
        !bignum_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e) ||
        !bignum_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d)) {
        return fail(error, "not a private RSA key");
    }
    if (BN_num_bits(n.get()) != static_cast<int>(KXSIGN_KEY_BITS)) {
        return fail(error, "the RSA key must be 2048 bits long");
    }
    if (!BN_is_word(e.get(), RSA_PUBLIC_EXPONENT)) {
        return fail(error, "the RSA key must have the public exponent 65537");
    }
    key->modulus.assign(KXSIGN_KEY_SIZE, 0);
    key->private_exponent.assign(KXSIGN_KEY_SIZE, 0);
    const int size = static_cast<int>(KXSIGN_KEY_SIZE);
    // BN_bn2binpad pads on the left with zeros, so a private exponent shorter than the modulus
    // still fills KXSIGN_KEY_SIZE bytes.
    if (BN_bn2binpad(n.get(), key->modulus.data(), size) != size ||
        BN_bn2binpad(d.get(), key->private_exponent.data(), size) != size) {
        return fail(error, "cannot convert the RSA key");
    }
    return true;
}

bool LoadSigningKeyPem(const char* path, SigningKey* key, std::string* error) {
    if (path == nullptr) return fail(error, "no key file");
    const KX_unique_file file(std::fopen(path, "rb"));
    if (!file) return fail(error, "cannot open the key file");
    // A refusing pass-phrase callback: an encrypted key fails instead of prompting on a terminal.
    pem_password_cb* no_passphrase = [](char*, int, int, void*) { return 0; };
    const UniqueEvpPkey pkey(
        PEM_read_PrivateKey(file.get(), nullptr, no_passphrase, nullptr));
    if (!pkey) return fail(error, "the key file holds no readable private key");
    return SigningKeyFromPkey(pkey.get(), key, error);
}
