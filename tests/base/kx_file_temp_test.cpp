// Temporary directories, free names and random names.
#include "base/kx_file_temp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::TempDirTest;

class KxFileTemp : public TempDirTest {};

// Accepts only ASCII digits and letters, the 62 characters that generated names are checked
// against; empty text passes.
bool all_name_chars(const std::string& text) {
    for (char ch : text) {
        const bool ok = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        if (!ok) return false;
    }
    return true;
}

// Sets an environment variable for the scope of one test.
class ScopedEnv {
public:
    // Saves any previous value so the destructor can restore it; only the name pointer is kept, so
    // the name must outlive the object.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the old value or removes the variable; nested guards on one name unwind in reverse,
    // so the outermost one restores the original.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(KxFileTemp, MakeTemporaryDirectory) {
    std::string path_template = dir.file("work.XXXXXX");
    // Replaces the X's in place and creates the directory.
    ASSERT_EQ(KX_dir_mktemp(path_template.data()), 0);
    EXPECT_NE(path_template, dir.file("work.XXXXXX"));
    EXPECT_TRUE(fs::is_directory(path_template));

    struct Case { std::string path_template; int status; };
    // Fewer than six trailing X's gives EINVAL, and a missing parent gives ENOENT.
    for (Case c : {Case{dir.file("short.XXX"), EINVAL}, Case{"XXXXX", EINVAL},
                   Case{dir.file("missing/w.XXXXXX"), ENOENT}}) {
        EXPECT_EQ(KX_dir_mktemp(c.path_template.data()), c.status) << c.path_template;
    }
    EXPECT_EQ(KX_dir_mktemp(nullptr), EINVAL);
}

TEST_F(KxFileTemp, TemporaryDirectoryComesFromTheEnvironment) {
    // Trailing separators in TMPDIR are dropped from the answer.
    const ScopedEnv tmpdir("TMPDIR", dir.path().string() + "//");
    EXPECT_EQ(KX_dir_get_temp().str(), dir.path().string());
    KX_pool pool;
    EXPECT_EQ(KX_dir_get_temp_ex(&pool).str(), dir.path().string());

    const ScopedEnv unusable("TMPDIR", dir.file("missing"));
    // A TMPDIR that does not exist is passed over in favour of some other existing directory.
    const std::string fallback = KX_dir_get_temp().str();
    EXPECT_NE(fallback, dir.file("missing"));
    EXPECT_TRUE(fs::is_directory(fallback));
}

TEST_F(KxFileTemp, CreateTempFilename) {
    const std::string base = dir.path().string();
    for (const std::string& directory : {base, base + "/"}) {
        const std::string name = KX_fn_create_temp_filename(KX_string::from(directory)).str();
        EXPECT_EQ(name.rfind(base + "/KX-tmp.", 0), 0u) << name;
        // Thirteen characters follow the slash: the 7 of "KX-tmp." and 6 more.
        EXPECT_EQ(name.size(), base.size() + 1 + 13);
        EXPECT_FALSE(fs::exists(name));  // free: made to prove it, then removed again
    }

    // Where nothing can be made, the process number and a counter give the name.
    const std::string file = dir.write("plain_file", "");
    const std::string fallback = KX_fn_create_temp_filename(KX_string::from(file)).str();
    // The fallback keeps the literal X's, then appends the process id and 000 from the counter.
    EXPECT_EQ(fallback, file + "/KX-tmp.XXXXXX" + std::to_string(::getpid()) + "000");

    const ScopedEnv tmpdir("TMPDIR", base);
    // An empty directory means the temporary directory, taken here from TMPDIR.
    EXPECT_EQ(KX_fn_create_temp_filename(KX_EMPTY_STRING).str().rfind(base + "/KX-tmp.", 0), 0u);
}

TEST_F(KxFileTemp, UniquePattern) {
    const std::string base = dir.path().string();
    const std::string name = KX_filename_unique_pattern(KX_string::from(base), 12).str();
    ASSERT_EQ(name.size(), base.size() + 1 + 12);
    EXPECT_EQ(name.rfind(base + "/", 0), 0u);
    EXPECT_TRUE(all_name_chars(name.substr(base.size() + 1)));
    EXPECT_FALSE(fs::exists(name));

    // A length of zero or below gives an empty string.
    for (int32_t length : {-1, 0}) {
        EXPECT_TRUE(KX_filename_unique_pattern(KX_string::from(base), length) == KX_EMPTY_STRING);
    }

    // Every one-character name taken: the search ends instead of running for ever.
    const std::string full = dir.file("full");
    fs::create_directory(full);
    // Fills the directory with all 62 one-character names.
    for (const char* set : {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"}) {
        for (const char* ch = set; *ch != '\0'; ++ch) dir.write("full/" + std::string(1, *ch), "");
    }
    EXPECT_TRUE(KX_filename_unique_pattern(KX_string::from(full), 1) == KX_EMPTY_STRING);
    fs::remove(full + "/q");
    // With only q free, q is returned, and the directory's trailing separator is not doubled.
    EXPECT_EQ(KX_filename_unique_pattern(KX_string::from(full + "/"), 1).str(), full + "/q");
}

TEST(KxRandomName, LengthsAndCharacters) {
    for (int32_t length : {0, 1, 7, 200}) {
        KX_string name = KX_string::from("old");
        // The third argument alternates with the parity of the length, true for even; both
        // settings must give the requested length in ASCII letters and digits.
        ASSERT_TRUE(KX_generate_random_name(&name, length, length % 2 == 0));
        EXPECT_EQ(KX_string_get_len(name), static_cast<uint32_t>(length));
        EXPECT_TRUE(all_name_chars(name.str())) << name.str();
    }
    KX_string first;
    KX_string second;
    ASSERT_TRUE(KX_generate_random_name(&first, 32, false));
    ASSERT_TRUE(KX_generate_random_name(&second, 32, false));
    // Two 32-character random names are expected to differ.
    EXPECT_NE(first.str(), second.str());

    KX_string kept = KX_string::from("kept");
    // A negative length fails and leaves the previous value unchanged; a null output also fails.
    EXPECT_FALSE(KX_generate_random_name(&kept, -1, false));
    EXPECT_EQ(kept, "kept");
    EXPECT_FALSE(KX_generate_random_name(nullptr, 4, false));
}

}  // namespace
