// The routines of the system's TLS library, loaded on the first `secure` or `certify` a script
// runs: most runs never make a TLS connection, and mapping and binding the library would
// otherwise be part of every run's start-up.
#pragma once
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

// Each routine under its own name, so calls read as the library's documentation writes them.
#define TARVO_TLS_ROUTINES(X)                                                                  \
  X(OPENSSL_init_ssl) X(TLS_method) X(SSL_CTX_new) X(SSL_CTX_set_default_verify_paths)          \
  X(SSL_CTX_set_options) X(SSL_CTX_ctrl) X(SSL_new) X(SSL_free) X(SSL_set_bio) X(SSL_ctrl)     \
  X(SSL_set1_host) X(SSL_set_verify) X(SSL_use_certificate_chain_file) X(SSL_use_PrivateKey_file) \
  X(SSL_check_private_key) X(SSL_connect) X(SSL_accept) X(SSL_get_error) X(SSL_read) X(SSL_write) \
  X(SSL_shutdown) X(SSL_get_verify_result) X(SSL_get1_peer_certificate) X(SSL_get_peer_cert_chain) \
  X(X509_get_subject_name) X(X509_get_issuer_name) X(X509_NAME_oneline) X(X509_free)            \
  X(X509_verify_cert_error_string) X(OPENSSL_sk_num) X(OPENSSL_sk_value) X(ERR_get_error)       \
  X(ERR_error_string_n) X(ERR_clear_error) X(BIO_get_new_index) X(BIO_meth_new)                 \
  X(BIO_meth_set_write) X(BIO_meth_set_read) X(BIO_meth_set_ctrl) X(BIO_new) X(BIO_set_data)     \
  X(BIO_get_data) X(BIO_set_init) X(BIO_set_flags) X(BIO_clear_flags)

struct TlsLibrary {
#define TARVO_TLS_MEMBER(name) decltype(&::name) name;
  TARVO_TLS_ROUTINES(TARVO_TLS_MEMBER)
#undef TARVO_TLS_MEMBER
};

// The routines; null when the library or one of them cannot be loaded.
const TlsLibrary* LoadTlsLibrary();
