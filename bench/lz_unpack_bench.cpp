// Unpacking a 64 MiB "lz" file with the archive manager against `xz --format=raw` decoding the
// same raw stream with the matching filter options (both write their output to a file; wall
// time). Goal: the archive manager takes at most 1.1 times as long as xz. The ratio is printed
// after the benchmarks.
#include "transfer/archive_manager.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t kFileSize = std::size_t{64} << 20;
constexpr uint32_t kDictionary = uint32_t{8} << 20;
constexpr uint8_t kProperties = (2 * 5 + 0) * 9 + 3;  // pb 2, lp 0, lc 3
const char* const kXzFilters = "--lzma1=lc=3,lp=0,pb=2,dict=8MiB";

// Bytes shaped like machine code: call and jump opcodes with operands, repeated instruction
// text and noise, so that both the filter and the compressor have work to do.
std::vector<uint8_t> CodeLikeBytes(std::size_t size) {
    std::vector<uint8_t> out(size);
    uint32_t state = 12345;
    static const char kText[] = "\x8B\x45\xF8\x89\x45\xFC\x83\xC4\x10";
    for (std::size_t i = 0; i < size;) {
        state = state * 1103515245u + 12345u;
        switch ((state >> 16) % 4) {
            case 0:
            case 1: {
                out[i++] = (state & 1) != 0 ? 0xE8 : 0xE9;
                for (int k = 0; k < 4 && i < size; ++k) out[i++] = static_cast<uint8_t>(state >> (8 * k));
                break;
            }
            case 2:
                for (std::size_t k = 0; k + 1 < sizeof kText && i < size; ++k) {
                    out[i++] = static_cast<uint8_t>(kText[k]);
                }
                break;
            default:
                out[i++] = static_cast<uint8_t>(state >> 24);
        }
    }
    return out;
}

// The raw stream (x86 filter + LZMA1 with the end marker) of `data`.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data) {
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 2)) std::abort();
    options.dict_size = kDictionary;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr},
                                   {LZMA_FILTER_LZMA1, &options},
                                   {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) std::abort();
    std::vector<uint8_t> out(data.size() + data.size() / 2 + 4096);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END) std::abort();
    out.resize(static_cast<std::size_t>(stream.total_out));
    lzma_end(&stream);
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& head,
               const std::vector<uint8_t>& body) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    if (!out) std::abort();
}

// The "lz" file and the raw stream alone (what xz reads), made once and removed at exit.
struct LzFiles {
    std::filesystem::path dir;
    std::string lz;
    std::string raw;
    std::string out;

    LzFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skarpel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        lz = (dir / "file.lz").string();
        raw = (dir / "file.raw").string();
        out = (dir / "file.out").string();
        const std::vector<uint8_t> stream = Compress(CodeLikeBytes(kFileSize));
        std::vector<uint8_t> header = {1, kProperties};
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<uint8_t>(kDictionary >> (8 * i)));
        header.insert(header.end(), 8, 0xFF);  // size unknown: the stream ends with its marker
        WriteFile(lz, header, stream);
        WriteFile(raw, {}, stream);
    }
    ~LzFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

LzFiles& files() {
    static LzFiles made;
    return made;
}

// Mean wall time per iteration of each benchmark, for the ratio printed at the end.
struct Mean {
    double seconds = 0;
    long runs = 0;
    double value() const { return runs > 0 ? seconds / static_cast<double>(runs) : 0; }
};
Mean g_manager;
Mean g_xz;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// xz decoding `raw` into `out`; false when it did not succeed.
bool RunXz(const std::string& raw, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, raw.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"xz", "--format=raw", "--decompress", "--stdout",
                                     "--x86", kXzFilters};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "xz", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ArchiveManagerUnpack(benchmark::State& state) {
    LzFiles& made = files();
    UpdateData settings{};
    UpdateArchiveManager* manager = nullptr;
    if (UpdateArchiveManagerInit(&manager, &settings, nullptr) != UPDATE_OK) std::abort();
    const KX_string source = KX_string::from(made.lz);
    const KX_string destination = KX_string::from(made.out);
    for (auto _ : state) {
        const double start = now();
        const int result = UpdateArchiveManagerUncompress(manager, source, destination);
        g_manager.seconds += now() - start;
        ++g_manager.runs;
        if (result != UPDATE_OK) state.SkipWithError("the lz file did not unpack");
    }
    UpdateArchiveManagerUninit(&manager);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_ArchiveManagerUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_XzRawDecode(benchmark::State& state) {
    LzFiles& made = files();
    for (auto _ : state) {
        const double start = now();
        const bool ran = RunXz(made.raw, made.out);
        g_xz.seconds += now() - start;
        ++g_xz.runs;
        if (!ran) state.SkipWithError("xz failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_XzRawDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    files();  // made before any timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_manager.runs > 0 && g_xz.runs > 0) {
        std::printf("archive manager %.1f ms, xz --format=raw %.1f ms, ratio %.2f (goal <= 1.10)\n",
                    g_manager.value() * 1e3, g_xz.value() * 1e3,
                    g_manager.value() / g_xz.value());
    }
    return 0;
}
