// Peak memory while one 1 GiB file is downloaded from the nginx test server and unpacked (the
// engine's single download in install mode, gzip form). Goal: the process stays under 32 MiB,
// whatever the size of the file.
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/update.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileSize = size_t{1} << 30;
constexpr size_t kBlock = size_t{1} << 20;
constexpr long kGoalKiB = 32 * 1024;

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the packed file block by block, so that making it costs no memory either.
bool WritePackedFile(const fs::path& path) {
    gzFile file = gzopen(path.c_str(), "wb1");
    if (file == nullptr) return false;
    std::string block(kBlock, '\0');
    bool ok = true;
    for (size_t written = 0; ok && written < kFileSize; written += kBlock) {
        for (size_t i = 0; i < kBlock; ++i) {
            block[i] = static_cast<char>('a' + (i * 7 + written / kBlock) % 26);
        }
        ok = gzwrite(file, block.data(), static_cast<unsigned>(kBlock)) ==
             static_cast<int>(kBlock);
    }
    return gzclose(file) == Z_OK && ok;
}

int LogErrors(int level, int code, int message_id, void*, const char* const* args) {
    if (level >= UPDATE_LOG_ERROR) {
        std::fprintf(stderr, "error %d, message %d: %s\n", code, message_id,
                     args != nullptr && args[0] != nullptr ? args[0] : "");
    }
    return 0;
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (UpdateInit() != UPDATE_OK) return 1;
    skarpel::testing::TempDir dir;
    const fs::path served = dir.path() / "served";
    fs::create_directories(served);
    if (!WritePackedFile(served / "big.dat.gz")) return 1;
    skarpel::testing::NginxServer server({}, served);
    const long before = PeakKiB();

    UpdateData data{};
    UpdateDataInit(&data);
    data.installMode = true;  // unpack after the download
    const std::string url = server.http_url() + "/big.dat.gz";
    const fs::path destination = dir.path() / "out" / "big.dat.gz";
    const auto start = std::chrono::steady_clock::now();
    const int result =
        UpdateDownloadFile(url.c_str(), destination.c_str(), &data, &LogErrors, nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = PeakKiB();
    const bool complete = fs::file_size(dir.path() / "out" / "big.dat") == kFileSize;
    UpdateUninit();
    if (result != UPDATE_OK || !complete) return 1;
    std::printf("1 GiB downloaded and unpacked in %.1f s; peak memory %.1f MiB (before: %.1f MiB)\n",
                seconds, static_cast<double>(peak) / 1024, static_cast<double>(before) / 1024);
    std::printf("peak memory goal: under %ld MiB %s\n", kGoalKiB / 1024,
                peak < kGoalKiB ? "met" : "NOT MET");
    return 0;
}
