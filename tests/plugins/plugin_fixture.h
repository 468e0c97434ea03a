// Copies of the test plug-ins in a test's own directory, signed like the product's libraries,
// left unsigned, or spoiled after signing; and what a loaded copy wrote next to itself.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace skarpel::testing {

enum class Signing { release, second_key, none, modified };

// The signer arguments for one way of signing; empty for none.
inline std::vector<std::string> signer_command(Signing signing, const std::string& file) {
    switch (signing) {
        case Signing::release:
        case Signing::modified:
            return {SKARPEL_SIGNER, "frame", std::string("--entry=P:") + SKARPEL_TEST_RELEASE_KEY, file};
        case Signing::second_key:
            return {SKARPEL_SIGNER, "frame", std::string("--entry=D:") + SKARPEL_TEST_SECOND_KEY, file};
        case Signing::none:
            break;
    }
    return {};
}

// Puts the built library `built` as `directory`/`name` (".so" added), signed as asked. A modified
// copy has one byte of its signed content changed (in the ELF identification's padding, which the
// loader does not read).
inline std::string install_plugin(const std::filesystem::path& directory, const std::string& name,
                                  const std::string& built, Signing signing) {
    std::filesystem::create_directories(directory);
    const std::string path = (directory / (name + ".so")).string();
    std::filesystem::copy_file(built, path, std::filesystem::copy_options::overwrite_existing);
    if (const auto command = signer_command(signing, path); !command.empty()) {
        const ProcessResult signed_result = run_process(command);
        EXPECT_TRUE(signed_result.succeeded()) << signed_result.describe();
    }
    if (signing == Signing::modified) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(10);
        file.put('\x5a');
    }
    return path;
}

inline std::string install_defupd(const std::filesystem::path& directory, Signing signing) {
    return install_plugin(directory, "defupd", SKARPEL_TEST_DEFUPD, signing);
}
inline std::string install_zucore(const std::filesystem::path& directory, Signing signing) {
    return install_plugin(directory, "zucore", SKARPEL_TEST_ZUCORE, signing);
}

// True when the copy `name` in `directory` was loaded (its constructor ran).
inline bool plugin_loaded(const std::filesystem::path& directory, const std::string& name) {
    return std::filesystem::exists(directory / (name + ".loaded"));
}
// The commands the copy got, one line each.
inline std::string plugin_trace(const std::filesystem::path& directory, const std::string& name) {
    return read_file(directory / (name + ".trace"));
}
// Makes the copy answer `command` with `error`.
inline void plugin_fail(const std::filesystem::path& directory, const std::string& name,
                        unsigned command, int error) {
    std::ofstream(directory / (name + ".fail"), std::ios::app) << command << ' ' << error << '\n';
}

// The test needs libraries signed with the build's own release key (not a product key).
inline bool own_release_key() { return SKARPEL_TEST_RELEASE_KEY_EMBEDDED != 0; }
inline bool own_second_key() { return SKARPEL_TEST_SECOND_KEY_EMBEDDED != 0; }

}  // namespace skarpel::testing
