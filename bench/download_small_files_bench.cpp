// 1000 small files (4 KiB each) from the nginx test server on loopback: one download manager
// against one `curl` process that fetches the same 1000 URLs over a kept-alive connection (wall
// time, best of three rounds each). Goal: the manager takes at most 1.2 times as long as curl.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/update.h"
#include "support/child_process.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "transfer/download_manager.h"

namespace {

constexpr int kFiles = 1000;
constexpr size_t kFileSize = 4096;
constexpr int kRounds = 3;
constexpr double kGoal = 1.2;

using Clock = std::chrono::steady_clock;

int LogToStderr(int, int code, int message_id, void*, const char* const* args) {
    std::fprintf(stderr, "download failed: code %d, message %d, %s\n", code, message_id,
                 args != nullptr && args[0] != nullptr ? args[0] : "");
    return 0;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// One round through one download manager; negative when a download failed.
double ManagerRound(const std::vector<std::string>& urls, const std::filesystem::path& out) {
    UpdateData settings{};
    UpdateDataInit(&settings);
    UpdateDownloadManager* manager = nullptr;
    if (UpdateDownloadManagerInit(&manager, &settings, &LogToStderr, nullptr, nullptr) != 0) {
        return -1;
    }
    const auto start = Clock::now();
    bool failed = false;
    for (size_t i = 0; i < urls.size() && !failed; ++i) {
        const std::string destination = (out / ("m" + std::to_string(i))).string();
        failed =
            UpdateDownloadManagerDownload(manager, KX_string::from(urls[i]),
                                          KX_string::from(destination), nullptr, 0) != UPDATE_OK;
    }
    const double seconds = Seconds(Clock::now() - start);
    UpdateDownloadManagerUninit(&manager);
    return failed ? -1 : seconds;
}

// One round of one curl process reading the URLs and outputs from a config file.
double CurlRound(const std::string& config) {
    const auto start = Clock::now();
    const auto result =
        skarpel::testing::run_process({"curl", "--silent", "--fail", "--config", config});
    const double seconds = Seconds(Clock::now() - start);
    if (!result.succeeded()) {
        std::fprintf(stderr, "curl failed: %s\n", result.describe().c_str());
        return -1;
    }
    return seconds;
}

double Best(double a, double b) {
    return a < 0 ? b : (b < 0 ? a : std::min(a, b));
}

}  // namespace

int main() {
    if (UpdateInit() != UPDATE_OK) return 1;
    skarpel::testing::NginxServer server;
    skarpel::testing::TempDir out;
    const std::string content(kFileSize, 'b');
    std::vector<std::string> urls;
    const std::string config = out.file("curl.config");
    {
        std::ofstream lines(config);
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "small/" + std::to_string(i) + ".bin";
            server.write(name, content);
            urls.push_back(server.http_url() + "/" + name);
            lines << "url = \"" << urls.back() << "\"\noutput = \""
                  << out.file("c" + std::to_string(i)) << "\"\n";
        }
    }
    double manager_seconds = -1;
    double curl_seconds = -1;
    for (int round = 0; round < kRounds; ++round) {
        manager_seconds = Best(manager_seconds, ManagerRound(urls, out.path()));
        curl_seconds = Best(curl_seconds, CurlRound(config));
    }
    UpdateUninit();
    if (manager_seconds < 0 || curl_seconds < 0) return 1;
    const double ratio = manager_seconds / curl_seconds;
    std::printf("%d files of %zu bytes: download manager %.3f s, curl %.3f s\n", kFiles, kFileSize,
                manager_seconds, curl_seconds);
    std::printf("ratio manager / curl: %.2f (goal: at most %.1f) %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT MET");
    return 0;
}
