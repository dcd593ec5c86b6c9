#pragma once
// A throwaway self-signed TLS certificate for loopback HTTPS servers (the database server tool and
// the download tests). It names localhost and 127.0.0.1, so a client that is handed the PEM as its
// CA file verifies both the chain and the host name exactly as it would against a real server.
// Header-only: everything is inline so a test program can use it without another library.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

struct SelfSignedCertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(BIGNUM* number) const { BN_free(number); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

struct SelfSignedCert {
    std::unique_ptr<X509, SelfSignedCertDeleter> cert;
    std::unique_ptr<EVP_PKEY, SelfSignedCertDeleter> key;
};

// Backdated a little so a client whose clock is slightly behind still accepts it.
inline constexpr long kSelfSignedCertBackdateS = 60L * 60L;
inline constexpr long kSelfSignedCertLifetimeS = 7L * 24L * 60L * 60L;

namespace self_signed_cert_detail {

inline bool AddExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, SelfSignedCertDeleter> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

inline bool SetRandomSerial(X509* cert)
{
    std::unique_ptr<BIGNUM, SelfSignedCertDeleter> serial(BN_new());
    // 63 random bits, odd: positive and never zero, as serial numbers must be.
    return serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ODD) == 1 &&
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr;
}

}  // namespace self_signed_cert_detail

// A fresh P-256 key and a certificate for CN=localhost with subjectAltName localhost and
// 127.0.0.1, signed by itself. It is marked as a CA so it can serve as its own trust anchor. It is
// valid from notBeforeS to notAfterS seconds from now (tests give dates that have passed).
inline std::optional<SelfSignedCert> MakeSelfSignedCert(long notBeforeS = -kSelfSignedCertBackdateS,
                                                        long notAfterS = kSelfSignedCertLifetimeS)
{
    using self_signed_cert_detail::AddExtension;
    SelfSignedCert result;
    result.key.reset(EVP_EC_gen("P-256"));
    result.cert.reset(X509_new());
    X509* cert = result.cert.get();
    if (!result.key || !cert) {
        return std::nullopt;
    }
    X509_NAME* name = X509_get_subject_name(cert);
    const auto* commonName = reinterpret_cast<const unsigned char*>("localhost");
    const bool built = X509_set_version(cert, 2) == 1 && self_signed_cert_detail::SetRandomSerial(cert) &&
        X509_gmtime_adj(X509_getm_notBefore(cert), notBeforeS) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(cert), notAfterS) != nullptr &&
        X509_set_pubkey(cert, result.key.get()) == 1 &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0) == 1 &&
        X509_set_issuer_name(cert, name) == 1 && AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
        AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
        AddExtension(cert, NID_ext_key_usage, "serverAuth") &&
        // The subject key id must exist before the authority key id can refer to it.
        AddExtension(cert, NID_subject_key_identifier, "hash") &&
        AddExtension(cert, NID_authority_key_identifier, "keyid:always") &&
        AddExtension(cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
        X509_sign(cert, result.key.get(), EVP_sha256()) > 0;
    if (!built) {
        return std::nullopt;
    }
    return result;
}

// The certificate in PEM form, as a client takes it for its CA file; empty on failure.
inline std::string CertificatePem(const SelfSignedCert& cert)
{
    std::unique_ptr<BIO, SelfSignedCertDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert.cert.get()) != 1) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Writes the certificate (never the key: servers keep it in memory) as the client's CA file.
inline bool WriteCaFile(const SelfSignedCert& cert, const std::filesystem::path& file)
{
    const std::string pem = CertificatePem(cert);
    if (pem.empty()) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(pem.data(), static_cast<std::streamsize>(pem.size()));
    out.close();
    return static_cast<bool>(out);
}
