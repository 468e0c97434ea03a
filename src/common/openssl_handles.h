// Owners of the OpenSSL objects used by the digests, the signature check and the signer.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>

#include "base/kx_unique_handle.h"

// Numbers may hold key material: they are cleared before they are freed.
using UniqueBignum = KX_unique_handle<BIGNUM*, BN_clear_free>;
using UniqueBignumContext = KX_unique_handle<BN_CTX*, BN_CTX_free>;
using UniqueEvpPkey = KX_unique_handle<EVP_PKEY*, EVP_PKEY_free>;
using UniqueEvpPkeyContext = KX_unique_handle<EVP_PKEY_CTX*, EVP_PKEY_CTX_free>;
using UniqueEvpMdContext = KX_unique_handle<EVP_MD_CTX*, EVP_MD_CTX_free>;
