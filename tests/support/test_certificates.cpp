/*
 * Builds a throwaway certificate authority and server certificates by running the openssl command.
 * The constructor makes the authority's self-signed certificate and key in the given directory.
 * issue then signs one certificate per name with that authority, writing name.pem and name.key
 * beside it. Every key is a new unencrypted P-256 key, and every certificate is valid for two
 * days.
 */
#include "support/test_certificates.h"

#include <stdexcept>
#include <vector>

#include "support/child_process.h"
#include "support/test_server.h"

namespace skarpel::testing {
namespace {

// P-256 keys: made in a few milliseconds, unlike RSA keys.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};

// Looks up the program path on each call and puts it in front of the arguments. A failed run
// becomes an exception carrying the description of the run.
void run_openssl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), require_program("openssl", "openssl").string());
    const ProcessResult result = run_process(arguments);
    if (!result.succeeded()) throw std::runtime_error("openssl failed: " + result.describe());
}

// Puts the key options between the command head and its tail: {"req","-x509"}, then the kNewKey
// entries, then {"-keyout", ...}.
std::vector<std::string> with_key(std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), kNewKey.begin(), kNewKey.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(std::filesystem::path dir)
    : dir_(std::move(dir)) {
    // basicConstraints CA:TRUE and the keyCertSign usage are what let this certificate sign the
    // server certificates issued below.
    ca_ = {dir_ / "ca.pem", dir_ / "ca.key"};
    run_openssl(
        with_key({"req", "-x509"},
                 {"-keyout", ca_.key.string(), "-out", ca_.certificate.string(), "-days", "2",
                  "-subj", "/CN=skarpel test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"}));
}

CertificateFiles TestCertificateAuthority::issue(const std::string& dns_name) const {
    // Files are named after dns_name, so issuing the same name twice overwrites the earlier pair.
    const CertificateFiles issued{dir_ / (dns_name + ".pem"), dir_ / (dns_name + ".key")};
    // -CA and -CAkey make openssl sign the new certificate with the authority instead of
    // self-signing it. The DNS subjectAltName and the serverAuth usage are what a TLS client
    // checks for a server.
    run_openssl(
        with_key({"req", "-x509", "-CA", ca_.certificate.string(), "-CAkey", ca_.key.string()},
                 {"-keyout", issued.key.string(), "-out", issued.certificate.string(), "-days", "2",
                  "-subj", "/CN=" + dns_name, "-addext", "subjectAltName=DNS:" + dns_name,
                  "-addext", "basicConstraints=CA:FALSE", "-addext",
                  "keyUsage=critical,digitalSignature,keyEncipherment", "-addext",
                  "extendedKeyUsage=serverAuth"}));
    return issued;
}

}  // namespace skarpel::testing
