// Throughput of file digests and of the digest-line self-check of a large index file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/digest_file.h"
#include "common/digest_manager.h"
#include "common/integrity_check.h"

namespace {

// Names the scratch file after the process id so concurrent runs do not collide, and writes it in
// binary mode so the '\r' bytes of the index body reach the file unchanged.
std::string write_scratch(const std::string& name, const std::string& content) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("skarpel_digest_bench_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

// range(0) is the file size and range(1) the digest algorithm; the file is written once, before
// the timed loop, so only GetFileDigest is measured.
void BM_FileDigest(benchmark::State& state) {
    const std::string path =
        write_scratch("data", std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    const int algorithm = static_cast<int>(state.range(1));
    for (auto _ : state) {
        KX_string digest;
        benchmark::DoNotOptimize(GetFileDigest(path.c_str(), &digest, algorithm));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_FileDigest)->Args({1 << 22, UPDCOM_DIGEST_MD5})->Args({1 << 22, UPDCOM_DIGEST_SHA256});

void BM_IndexSelfCheck(benchmark::State& state) {
    std::string body = "<?xml version=\"1.0\"?>\n<INDEX>\n";
    // Repeats the FILE line until the body reaches at least 1 MiB.
    while (body.size() < (1u << 20)) {
        body += "  <FILE><NAME value=\"bin/module.so\"/><SIZE value=\"123456\"/></FILE>\r\n";
    }
    body += "</INDEX>\n";
    // The CHECKSUM value is computed over the body with every '\r' removed, although the written
    // file keeps the CRLF line ends.
    std::string lf_body;
    for (char ch : body) {
        if (ch != '\r') lf_body += ch;
    }
    KX_string digest;
    GetStringDigest(KX_string::from(lf_body), &digest, UPDCOM_DIGEST_SHA256);
    const std::string path =
        write_scratch("index", body + "<CHECKSUM type=\"IDX\" algorithm=\"SHA256\" value=\"" +
                                   digest.str() + "\"/>\n");
    for (auto _ : state) {
        if (UpdcomCheckFileIntegrity(path.c_str(), UPDCOM_FILE_KIND_INDEX) != 0) {
            state.SkipWithError("self-check failed");
            break;
        }
    }
    // Counts only the body, not the appended CHECKSUM line.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_IndexSelfCheck);

}  // namespace

BENCHMARK_MAIN();
