// A certificate authority made by a test with the openssl command, and the server certificates it
// signs, for HTTPS test servers whose chain and name the client really checks.
#pragma once

#include <filesystem>
#include <string>

namespace skarpel::testing {

struct CertificateFiles {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM, unencrypted
};

class TestCertificateAuthority {
public:
    // Makes the authority's key and self-signed certificate in `dir`; throws std::runtime_error
    // when openssl fails.
    explicit TestCertificateAuthority(std::filesystem::path dir);

    // The authority's certificate: the trust store a client is given.
    const std::filesystem::path& certificate() const { return ca_.certificate; }

    // Makes a key and a certificate for `dns_name` (subject CN and subjectAltName DNS entry, no IP
    // address entries) signed by this authority. Give another name than the one the client asks for
    // to test that a wrong name fails.
    CertificateFiles issue(const std::string& dns_name) const;

private:
    std::filesystem::path dir_;
    CertificateFiles ca_;
};

}  // namespace skarpel::testing
