#pragma once

// OpenSSL's libcrypto, opened the first time something hashes, signs, derives or encrypts: a
// program that does none of that never maps the library (its tables alone are over a megabyte of
// resident memory). Callers reach every OpenSSL function they use through openSsl(), by the
// function's own name: openSsl().EVP_sha256().

// The streaming SHA-256 context is a plain value that callers copy: its functions stay in use.
#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/sha.h>

#include "VelmoraRelay/platform/library_functions.h"

namespace velmora {

#define VELMORA_OPEN_SSL_FUNCTIONS(X)                                                                                  \
    X(CRYPTO_memcmp)                                                                                                   \
    X(EVP_CIPHER_CTX_ctrl)                                                                                             \
    X(EVP_CIPHER_CTX_free)                                                                                             \
    X(EVP_CIPHER_CTX_new)                                                                                              \
    X(EVP_DecryptFinal_ex)                                                                                             \
    X(EVP_DecryptInit_ex)                                                                                              \
    X(EVP_DecryptUpdate)                                                                                               \
    X(EVP_EncryptFinal_ex)                                                                                             \
    X(EVP_EncryptInit_ex)                                                                                              \
    X(EVP_EncryptUpdate)                                                                                               \
    X(EVP_KDF_CTX_free)                                                                                                \
    X(EVP_KDF_CTX_new)                                                                                                 \
    X(EVP_KDF_derive)                                                                                                  \
    X(EVP_KDF_fetch)                                                                                                   \
    X(EVP_KDF_free)                                                                                                    \
    X(EVP_PKEY_CTX_free)                                                                                               \
    X(EVP_PKEY_CTX_new)                                                                                                \
    X(EVP_PKEY_CTX_new_from_name)                                                                                      \
    X(EVP_PKEY_CTX_new_from_pkey)                                                                                      \
    X(EVP_PKEY_Q_keygen)                                                                                               \
    X(EVP_PKEY_derive)                                                                                                 \
    X(EVP_PKEY_derive_init)                                                                                            \
    X(EVP_PKEY_derive_set_peer)                                                                                        \
    X(EVP_PKEY_free)                                                                                                   \
    X(EVP_PKEY_fromdata)                                                                                               \
    X(EVP_PKEY_fromdata_init)                                                                                          \
    X(EVP_PKEY_get_octet_string_param)                                                                                 \
    X(EVP_PKEY_get_raw_public_key)                                                                                     \
    X(EVP_PKEY_new_raw_public_key)                                                                                     \
    X(EVP_PKEY_public_check)                                                                                           \
    X(EVP_aes_256_gcm)                                                                                                 \
    X(EVP_sha256)                                                                                                      \
    X(HMAC)                                                                                                            \
    X(OPENSSL_cleanse)                                                                                                 \
    X(OSSL_PARAM_construct_end)                                                                                        \
    X(OSSL_PARAM_construct_octet_string)                                                                               \
    X(OSSL_PARAM_construct_utf8_string)                                                                                \
    X(SHA256_Final)                                                                                                    \
    X(SHA256_Init)                                                                                                     \
    X(SHA256_Update)

struct OpenSslFunctions {
    VELMORA_OPEN_SSL_FUNCTIONS(VELMORA_LIBRARY_FUNCTION_MEMBER)
};

// The library's functions, the library opened on the first call (from any thread). A library
// that cannot be opened, or that lacks one of them, ends the process with a message that names
// it: nothing of the program's can carry on without its hashes.
const OpenSslFunctions& openSsl();

} // namespace velmora
