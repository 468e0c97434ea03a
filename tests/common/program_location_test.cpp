#include "common/program_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/text_util.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets PATH for the lifetime of the object.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        if (const char* old = std::getenv("PATH")) old_ = old, had_ = true;
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() {
        if (had_) {
            setenv("PATH", old_.c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }

private:
    std::string old_;
    bool had_ = false;
};

std::string take(char* text) {
    std::string value = text != nullptr ? text : "<null>";
    UpdcomUtilsFree(text);
    return value;
}

class ProgramLocationTest : public skarpel::testing::TempDirTest {
protected:
    void SetUp() override {
        root = fs::canonical(dir.path()).string();
        program = dir.write("bin/tool", "#!/bin/sh\n");
        chmod(program.c_str(), 0755);
        plain = dir.write("data/tool", "not a program\n");
        chmod(plain.c_str(), 0644);
        fs::create_directories(dir.path() / "links");
        fs::create_symlink("../bin/tool", dir.path() / "links/relative");
        fs::create_symlink(program, dir.path() / "links/absolute");
        fs::create_symlink("relative", dir.path() / "links/chained");
        fs::create_symlink("loop-b", dir.path() / "links/loop-a");
        fs::create_symlink("loop-a", dir.path() / "links/loop-b");
    }
    std::string root;
    std::string program;
    std::string plain;
};

TEST_F(ProgramLocationTest, ResolvesStartNames) {
    const std::string bin = dir.file("bin");
    const std::string data = dir.file("data");
    const std::string links = dir.file("links");
    const struct {
        std::string path_value;
        std::string start_name;
        std::string expected;  // "<null>" when nothing is found
    } cases[] = {
        {data + ":" + bin, "tool", bin + "/tool"},      // the non-executable file is passed over
        {data, "tool", "<null>"},                      // found only when executable
        {"::" + bin, "tool", bin + "/tool"},            // empty entries are skipped
        {bin, "missing", "<null>"},
        {"", program, program},                         // a name with "/" bypasses PATH
        {"", links + "/relative", links + "/../bin/tool"},
        {"", links + "/absolute", program},
        {"", links + "/loop-a", "<null>"},              // a cycle of links ends
        {"", plain, "<null>"},
        {"", bin, "<null>"},                            // a directory is no program
    };
    for (const auto& c : cases) {
        const ScopedPath path(c.path_value);
        EXPECT_EQ(take(UpdcomUtilsResolveArgv0(c.start_name.c_str())), c.expected)
            << c.start_name << " PATH=" << c.path_value;
    }
    EXPECT_EQ(UpdcomUtilsResolveArgv0(nullptr), nullptr);
}

TEST_F(ProgramLocationTest, HomeDirectoryIsTheProgramsRealDirectory) {
    for (const std::string name : {"links/relative", "links/chained", "links/absolute", "bin/tool"}) {
        char* directory = nullptr;
        ASSERT_EQ(UpdcomUtilsGetHomedir(dir.file(name).c_str(), &directory), 0) << name;
        EXPECT_EQ(take(directory), root + "/bin/") << name;
    }
    char* directory = nullptr;
    EXPECT_EQ(UpdcomUtilsGetHomedir(dir.file("nothing").c_str(), &directory), 22);
    EXPECT_EQ(directory, nullptr);

    EXPECT_EQ(UpdcomUtilsGetFullProgramName(dir.file("links/absolute").c_str()).str(),
              root + "/bin/absolute");
    EXPECT_EQ(UpdcomUtilsGetFullProgramName(dir.file("nothing").c_str()).str(), "");
    {
        const ScopedPath path(dir.file("bin"));
        EXPECT_EQ(UpdcomUtilsGetFullProgramName("tool").str(), root + "/bin/tool");
    }
}

TEST_F(ProgramLocationTest, ReadsLinksAndSeparators) {
    char* target = UpdcomUtilsReadLinkMalloc(dir.file("links/relative").c_str());
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target, "../bin/tool");
    UpdcomUtilsReadLinkFree(target);
    const std::string long_target(600, 'x');
    fs::create_symlink(long_target, dir.path() / "long");
    target = UpdcomUtilsReadLinkMalloc(dir.file("long").c_str());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(std::string(target), long_target);  // longer than the first buffer
    UpdcomUtilsReadLinkFree(target);
    EXPECT_EQ(UpdcomUtilsReadLinkMalloc(program.c_str()), nullptr);

    for (char ch : {'/', ':', '\\'}) EXPECT_TRUE(UpdcomUtilsIsPathSeparator(ch));
    for (char ch : {'.', 'a', ' '}) EXPECT_FALSE(UpdcomUtilsIsPathSeparator(ch));
}

}  // namespace
