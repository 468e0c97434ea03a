// A private RSA key for making signatures (the signer tool, tests and benchmarks; nothing in the
// update path signs).
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

struct SigningKey {
    std::vector<uint8_t> modulus;           // big-endian, KXSIGN_KEY_SIZE bytes
    std::vector<uint8_t> private_exponent;  // big-endian, KXSIGN_KEY_SIZE bytes
    ~SigningKey();
};

// Takes the modulus and private exponent of a 2048-bit RSA key with public exponent 65537.
bool SigningKeyFromPkey(const EVP_PKEY* pkey, SigningKey* key, std::string* error);
// Reads a private key PEM file (unencrypted).
bool LoadSigningKeyPem(const char* path, SigningKey* key, std::string* error);
