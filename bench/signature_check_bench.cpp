// The full signature check of a 64 MiB signed file against `md5sum` followed by `sha256sum` on the
// same file (both run as child processes, wall time). Goal: the check takes at most 0.9 times the
// two tools together. The ratio is printed after the benchmarks.
#include "common/openssl_handles.h"
#include "signature/signature_check.h"
#include "signature/signature_writer.h"
#include "signature/signing_key.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t kFileSize = std::size_t{64} << 20;

// The signed file and the key it was signed with, made once and removed at exit.
struct SignedFile {
    std::filesystem::path dir;
    std::string path;
    std::vector<uint8_t> modulus;

    SignedFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skarpel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        path = (dir / "program.bin").string();
        {
            std::ofstream out(path, std::ios::binary);
            std::vector<char> block(1 << 20);
            uint32_t state = 12345;
            for (std::size_t done = 0; done < kFileSize; done += block.size()) {
                for (char& c : block) {
                    state = state * 1103515245u + 12345u;
                    c = static_cast<char>(state >> 16);
                }
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        const UniqueEvpPkey pkey(EVP_RSA_gen(2048));
        SigningKey key;
        std::string error;
        if (!pkey || !SigningKeyFromPkey(pkey.get(), &key, &error)) std::abort();
        FrameRequest request;
        request.entries.push_back({'P', &key});
        if (!AppendSignatureFrame(path.c_str(), request, &error)) std::abort();
        modulus = key.modulus;
    }
    ~SignedFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

SignedFile& signed_file() {
    static SignedFile file;
    return file;
}

// Mean wall time per iteration of each benchmark, for the ratio printed at the end.
struct Mean {
    double seconds = 0;
    long runs = 0;
    double value() const { return runs > 0 ? seconds / static_cast<double>(runs) : 0; }
};
Mean g_check;
Mean g_tools;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `tool path` with its output thrown away; false when it did not succeed.
bool run_tool(const char* tool, const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = tool;
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, tool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_FullSignatureCheck(benchmark::State& state) {
    SignedFile& file = signed_file();
    for (auto _ : state) {
        const double start = now();
        uint32_t code = 0;
        const bool passed = KXSIGN_IsNotModifiedMorvaneFile_CustompublicKeyA(
            file.path.c_str(), &code, 2, file.modulus.data(), 256, nullptr);
        g_check.seconds += now() - start;
        ++g_check.runs;
        if (!passed || code != 3) state.SkipWithError("the signed file did not verify");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_FullSignatureCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Md5sumThenSha256sum(benchmark::State& state) {
    SignedFile& file = signed_file();
    for (auto _ : state) {
        const double start = now();
        const bool ran = run_tool("md5sum", file.path) && run_tool("sha256sum", file.path);
        g_tools.seconds += now() - start;
        ++g_tools.runs;
        if (!ran) state.SkipWithError("md5sum or sha256sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Md5sumThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    signed_file();  // made before any timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_check.runs > 0 && g_tools.runs > 0) {
        std::printf("full check %.1f ms, md5sum + sha256sum %.1f ms, ratio %.2f (goal <= 0.90)\n",
                    g_check.value() * 1e3, g_tools.value() * 1e3,
                    g_check.value() / g_tools.value());
    }
    return 0;
}
