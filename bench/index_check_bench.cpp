// The index check of an update session over info files of 500 and of 5,000 FILE elements, from a
// repository that mkrepo builds and serves as a local directory: loading, the INCLUDE merge and
// the dependency map. Goal: linear, the time per element at 5,000 within 1.5 times that at 500
// (best of five checks each).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/update.h"
#include "mkrepo/mkrepo.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFilesPerModule = 100;
constexpr int kRounds = 5;
constexpr double kGoal = 1.5;

// Modules of 100 tiny files, each depending on the one before; the first includes a tenth of the
// files from an included info file.
std::string Description(int files) {
    const int modules = files / kFilesPerModule;
    const int included = files / 10;
    std::string text = "platform linux_glibc22\n";
    int written = 0;
    for (int m = 0; m < modules; ++m) {
        text += "module M" + std::to_string(m) + " source=data/m" + std::to_string(m);
        if (m > 0) text += " depend=M" + std::to_string(m - 1);
        text += "\n";
        if (m == 0) text += "include extra.upd\n";
        const int own = kFilesPerModule - (m == 0 ? included : 0);
        for (int f = 0; f < own; ++f, ++written) {
            text += "file f" + std::to_string(written) + ".dat size=16\n";
        }
    }
    text += "upd extra.upd\nmodule M0 source=data/m0\n";
    for (int f = 0; f < included; ++f, ++written) {
        text += "file f" + std::to_string(written) + ".dat size=16\n";
    }
    return text;
}

int LogErrors(int level, int code, int message_id, void*, const char* const* args) {
    if (level >= UPDATE_LOG_ERROR) {
        std::fprintf(stderr, "error %d, message %d: %s\n", code, message_id,
                     args != nullptr && args[0] != nullptr ? args[0] : "");
    }
    return 0;
}

// Seconds of the best of kRounds checks, each in a fresh session with empty working directories;
// negative when a check failed.
double BestCheck(const fs::path& base, const fs::path& repository) {
    const std::string server = repository.string();
    const std::string install = (base / "install").string();
    const std::string temp = (base / "temp").string();
    const std::string cache = (base / "temp/idx").string();
    const std::string info = MkrepoPlatformInfoPath("linux_glibc22");
    double best = -1;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(base / "install");
        fs::remove_all(base / "temp");
        UpdateData data{};
        UpdateDataInit(&data);
        data.installDir = const_cast<char*>(install.c_str());
        data.tempDir = const_cast<char*>(temp.c_str());
        data.cacheDir = const_cast<char*>(cache.c_str());
        data.intranet = true;  // servers without a product file, as the bundle tool uses them
        data.intranetServers = const_cast<char*>(server.c_str());
        data.productInfoFile = const_cast<char*>(info.c_str());
        data.productRoot = const_cast<char*>("/");
        data.masterFile = const_cast<char*>("/idx/master.idx");
        data.skipMasterFile = true;
        data.markDirtyFiles = false;
        UpdateCallbacks callbacks{};
        callbacks.log = LogErrors;
        UpdateSession* session = nullptr;
        if (const int opened = UpdateSessionInit(&session, &callbacks, &data); opened != UPDATE_OK) {
            std::fprintf(stderr, "session failed: %d\n", opened);
            return -1;
        }
        pugi::xml_document* tree = nullptr;
        uint8_t up_to_date = 0;
        const auto start = Clock::now();
        const int result = UpdateSessionCheckForFiles(session, &tree, &up_to_date);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        UpdateIndexTreeFree(&tree);
        UpdateSessionUninit(&session);
        if (result != UPDATE_OK) {
            std::fprintf(stderr, "check failed: %d\n", result);
            return -1;
        }
        if (best < 0 || seconds < best) best = seconds;
    }
    return best;
}

double PerElement(const fs::path& base, int files) {
    const fs::path repository = base / ("repo" + std::to_string(files));
    std::string error;
    if (!MkrepoBuildFromText(Description(files), base, repository, {SKARPEL_BENCH_RELEASE_KEY, ""},
                             &error)) {
        std::fprintf(stderr, "mkrepo: %s\n", error.c_str());
        return -1;
    }
    const double seconds = BestCheck(base, repository);
    if (seconds < 0) return -1;
    std::printf("%d FILE elements: check %.4f s, %.2f us per element\n", files, seconds,
                seconds * 1e6 / files);
    return seconds / files;
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (const int started = UpdateInit(); started != UPDATE_OK) {
        std::fprintf(stderr, "engine start failed: %d\n", started);
        return 1;
    }
    skarpel::testing::TempDir dir;
    const double small = PerElement(dir.path(), 500);
    const double large = PerElement(dir.path(), 5000);
    UpdateUninit();
    if (small < 0 || large < 0) return 1;
    const double ratio = large / small;
    std::printf("time per element, 5,000 against 500: %.2f (goal: at most %.1f) %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT MET");
    return 0;
}
