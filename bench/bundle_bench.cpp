// Whole bundle runs of the skarpel program against repositories that mkrepo builds, served as a
// local directory, each measured side by side with the plain tools doing the comparable work:
//
//  - 200 MiB and 1 GiB of module files: the run (wall time and peak memory) against `zip -r` of
//    the finished bundle's tree alone. Goals: at most 1.10 times zip's time; peak memory under
//    64 MiB at both sizes, not growing with the size.
//  - 2,000 small files: the run (check, download, unpack, digest checks, install, zip) against
//    `cp -r` of the module tree followed by `md5sum` and `sha256sum` over all its files. Goal: at
//    most 2 times.
//
// Usage: bundle_bench [small] [200] [1024]   (the rounds to run; all three without arguments)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kZipGoal = 1.10;
constexpr double kSmallFilesGoal = 2.0;
constexpr long kMemoryGoalKiB = 64 * 1024;

struct Measured {
    bool ok = false;
    double seconds = 0;
    long peak_kib = 0;  // the child's peak resident set
};

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Runs a program from an argument vector in `directory`, with its output discarded, and measures
// its wall time and peak memory.
Measured RunMeasured(const std::vector<std::string>& argv, const fs::path& directory) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);  // the child must not write our buffered lines again
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(127);
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    Measured measured;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return measured;
    measured.seconds = Seconds(Clock::now() - start);
    measured.peak_kib = usage.ru_maxrss;
    measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!measured.ok) std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
    return measured;
}

// The repository is built by the mkrepo program, not in this process: a child forked from a
// process that held the repository's contents would report that memory as its own peak.
bool BuildRepository(const std::string& description, const fs::path& output) {
    const fs::path description_file = output.parent_path() / "description.txt";
    skarpel::testing::write_file(description_file, description);
    const auto start = Clock::now();
    const auto built = skarpel::testing::run_process(
        {SKARPEL_MKREPO, std::string("--key=") + SKARPEL_BENCH_RELEASE_KEY,
         description_file.string(), output.string()},
        {.time_limit = std::chrono::minutes(30)});
    if (!built.succeeded()) {
        std::fprintf(stderr, "mkrepo: %s\n", built.describe().c_str());
        return false;
    }
    std::printf("  repository built in %.1f s\n", Seconds(Clock::now() - start));
    return true;
}

// A fresh program directory (the program keeps its download directory next to itself, and a
// second run would find every file there already) with a configuration for `repository`.
fs::path PrepareProgram(const fs::path& base, const fs::path& repository) {
    const fs::path program = base / "prog";
    fs::remove_all(program);
    fs::remove_all(base / "install");
    fs::create_directories(program);
    fs::create_directories(base / "install");
    fs::copy_file(SKARPEL_PROGRAM, program / "skarpel");
    fs::copy_file(SKARPEL_MESSAGES, program / "skarpel_msg.kxr");
    skarpel::testing::write_file(program / "skarpel.conf",
                                 "install-dir = " + (base / "install").string() +
                                     "\ninternet-srvs = " + repository.string() +
                                     "\nplatform = linux_glibc22\n");
    return program;
}

Measured RunSkarpel(const fs::path& base, const fs::path& repository) {
    const fs::path program = PrepareProgram(base, repository);
    return RunMeasured({(program / "skarpel").string()}, base);
}

const fs::path kBundleName = "skarpel-linux_glibc22-int.zip";

// One size of large files: the run against zip -r of the bundle's own tree.
bool LargeRound(const fs::path& base, int files, size_t file_size, long* peak_kib) {
    const double mib = static_cast<double>(files) * static_cast<double>(file_size) / (1 << 20);
    std::printf("%d files of %zu MiB (%.0f MiB):\n", files, file_size >> 20, mib);
    std::string description = "platform linux_glibc22\nmodule DATA source=data\n";
    for (int i = 0; i < files; ++i) {
        description += "file part" + std::to_string(i) + ".dat size=" + std::to_string(file_size) +
                       " fill=text\n";
    }
    const fs::path repository = base / "repo";
    fs::remove_all(repository);
    if (!BuildRepository(description, repository)) return false;

    const Measured run = RunSkarpel(base, repository);
    if (!run.ok) return false;
    // The staging tree as it was zipped: the bundle unpacked.
    const fs::path tree = base / "tree";
    fs::remove_all(tree);
    fs::create_directories(tree);
    const auto unpacked = skarpel::testing::run_process(
        {"unzip", "-q", (base / "install" / kBundleName).string(), "-d", tree.string()});
    if (!unpacked.succeeded()) return false;
    const Measured zip = RunMeasured({"zip", "-r", "-q", (base / "plain.zip").string(), "."}, tree);
    fs::remove(base / "plain.zip");
    fs::remove_all(tree);
    fs::remove_all(repository);
    if (!zip.ok) return false;

    const double ratio = run.seconds / zip.seconds;
    std::printf("  skarpel %.2f s, peak memory %.1f MiB; zip -r %.2f s\n", run.seconds,
                static_cast<double>(run.peak_kib) / 1024, zip.seconds);
    std::printf("  ratio skarpel / zip: %.2f (goal: at most %.2f) %s\n", ratio, kZipGoal,
                ratio <= kZipGoal ? "met" : "NOT MET");
    std::printf("  peak memory goal: under %ld MiB %s\n", kMemoryGoalKiB / 1024,
                run.peak_kib < kMemoryGoalKiB ? "met" : "NOT MET");
    *peak_kib = run.peak_kib;
    return true;
}

// 2,000 small files: the run against copying the module tree and digesting every file twice.
bool SmallFilesRound(const fs::path& base) {
    constexpr int kFiles = 2000;
    constexpr int kPerModule = 100;
    std::printf("%d files of 4 KiB:\n", kFiles);
    std::string description = "platform linux_glibc22\n";
    for (int i = 0; i < kFiles; ++i) {
        if (i % kPerModule == 0) {
            const std::string module = "M" + std::to_string(i / kPerModule);
            description += "module " + module + " source=small/" + module + "\n";
        }
        description += "file f" + std::to_string(i) + ".dat size=4096\n";
    }
    const fs::path repository = base / "repo";
    fs::remove_all(repository);
    if (!BuildRepository(description, repository)) return false;

    const Measured run = RunSkarpel(base, repository);
    const fs::path copy = base / "copy";
    fs::remove_all(copy);
    const auto start = Clock::now();
    const bool copied =
        RunMeasured({"cp", "-r", (repository / "small").string(), copy.string()}, base).ok &&
        RunMeasured({"find", copy.string(), "-type", "f", "-exec", "md5sum", "{}", "+"}, base).ok &&
        RunMeasured({"find", copy.string(), "-type", "f", "-exec", "sha256sum", "{}", "+"}, base).ok;
    const double tools_seconds = Seconds(Clock::now() - start);
    fs::remove_all(copy);
    fs::remove_all(repository);
    if (!run.ok || !copied) return false;

    const double ratio = run.seconds / tools_seconds;
    std::printf("  skarpel %.2f s; cp -r + md5sum + sha256sum %.2f s\n", run.seconds,
                tools_seconds);
    std::printf("  ratio skarpel / tools: %.2f (goal: at most %.1f) %s\n", ratio, kSmallFilesGoal,
                ratio <= kSmallFilesGoal ? "met" : "NOT MET");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> rounds(argv + 1, argv + argc);
    if (rounds.empty()) rounds = {"small", "200", "1024"};
    skarpel::testing::TempDir dir;
    std::vector<long> peaks;
    for (const std::string& round : rounds) {
        long peak = 0;
        bool ok = false;
        if (round == "small") {
            ok = SmallFilesRound(dir.path());
        } else {
            const int mib = std::atoi(round.c_str());
            ok = mib >= 8 && LargeRound(dir.path(), mib / 8, size_t{8} << 20, &peak);
            peaks.push_back(peak);
        }
        if (!ok) return 1;
    }
    if (peaks.size() >= 2) {
        const bool steady = peaks.back() <= peaks.front() + 8 * 1024;
        std::printf("peak memory of the largest against the smallest run: %.1f / %.1f MiB, %s\n",
                    static_cast<double>(peaks.back()) / 1024,
                    static_cast<double>(peaks.front()) / 1024,
                    steady ? "not growing with the size" : "GROWING with the size");
    }
    return 0;
}
