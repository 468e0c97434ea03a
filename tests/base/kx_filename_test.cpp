// The parsed file-name record.
#include "base/kx_filename.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a KX_string from a C string, to keep the tables below short.
KX_string s(const char* text) { return KX_string::from(text); }

// KX_filename_destroy takes the address of the pointer and clears it, so the deleter hands it the
// address of its local copy.
struct RecordDeleter {
    void operator()(KX_filename* record) const { KX_filename_destroy(&record); }
};
using Record = std::unique_ptr<KX_filename, RecordDeleter>;

Record make(const char* path) {
    KX_filename* record = nullptr;
    // EXPECT rather than ASSERT lets the helper still return; a failed make gives a null Record,
    // which callers check with ASSERT_NE.
    EXPECT_EQ(KX_filename_make(&record, s(path)), 0);
    return Record(record);
}

std::vector<std::string> components(const KX_filename* record) {
    std::vector<std::string> dirs;
    // The loop bound is the dir count, which is -1 for a null record, so a null record gives an
    // empty list.
    for (int32_t i = 0; i < KX_filename_get_dir_count(record); ++i) {
        dirs.emplace_back(KX_strarray_item_get_cstr(record->dirs.get(), static_cast<uint32_t>(i)));
    }
    return dirs;
}

// path is the directory part ending in a slash, or empty when there is none; full_path is the
// whole name rebuilt from the parts.
struct Expected {
    std::vector<std::string> dirs;
    const char* name;
    const char* ext;
    bool has_ext;
    bool relative;
    const char* path;
    const char* full_path;
};

void expect_record(const KX_filename* record, const Expected& e, const std::string& what) {
    EXPECT_EQ(components(record), e.dirs) << what;
    EXPECT_EQ(KX_filename_get_name(record), e.name) << what;
    EXPECT_EQ(KX_filename_get_ext(record), e.ext) << what;
    EXPECT_EQ(record->has_ext != 0, e.has_ext) << what;
    EXPECT_EQ(record->relative != 0, e.relative) << what;
    EXPECT_EQ(KX_filename_get_path(record), e.path) << what;
    EXPECT_EQ(KX_filename_get_full_path(record), e.full_path) << what;
}

TEST(KxFilename, MadeFromPaths) {
    struct Case { const char* path; Expected expected; };
    // "~" is kept as an ordinary directory, yet the path is not relative; a leading dot as in
    // ".rc" belongs to the name, not to an extension; repeated slashes collapse, and a trailing
    // dot sets has_ext with an empty extension, so "//a///b/c." rebuilds as "/a/b/c.".
    const Case cases[] = {
        {"skarpel", {{}, "skarpel", "", false, true, "", "skarpel"}},
        {"/opt/x/tool.bin", {{"opt", "x"}, "tool", "bin", true, false, "/opt/x/", "/opt/x/tool.bin"}},
        {"usr/bin/env", {{"usr", "bin"}, "env", "", false, true, "usr/bin/", "usr/bin/env"}},
        {"~/x/.rc", {{"~", "x"}, ".rc", "", false, false, "~/x/", "~/x/.rc"}},
        {"//a///b/c.", {{"a", "b"}, "c", "", true, false, "/a/b/", "/a/b/c."}},
        {"/f", {{}, "f", "", false, false, "/", "/f"}},
        {"", {{}, "", "", false, true, "", ""}},
    };
    for (const Case& c : cases) {
        Record record = make(c.path);
        ASSERT_NE(record, nullptr);
        expect_record(record.get(), c.expected, c.path);
    }
}

TEST(KxFilename, AssignDirectoryAndFile) {
    struct Case { const char* directory; const char* file; Expected expected; };
    // A trailing slash on the directory adds no empty component, the file part may carry
    // directories of its own, and the extension starts after the last dot.
    const Case cases[] = {
        {"/d", "a.txt", {{"d"}, "a", "txt", true, false, "/d/", "/d/a.txt"}},
        {"/d/", "sub/a", {{"d", "sub"}, "a", "", false, false, "/d/sub/", "/d/sub/a"}},
        {"rel", "a.b.c", {{"rel"}, "a.b", "c", true, true, "rel/", "rel/a.b.c"}},
        // An empty directory stays relative: the file is not moved to the root.
        {"", "a.txt", {{}, "a", "txt", true, true, "", "a.txt"}},
    };
    for (const Case& c : cases) {
        // Every row starts from a filled record, so the expectations also show that assign
        // replaces all earlier parts.
        Record record = make("/old/path/x.y");
        ASSERT_TRUE(KX_filename_assign(record.get(), s(c.directory), s(c.file)));
        expect_record(record.get(), c.expected, std::string(c.directory) + "|" + c.file);
    }
}

TEST(KxFilename, AssignParts) {
    Record record = make("");
    // An empty extension given to assign_full leaves has_ext false.
    ASSERT_TRUE(KX_filename_assign_full(record.get(), s("/a/b"), s("n"), s("")));
    expect_record(record.get(), {{"a", "b"}, "n", "", false, false, "/a/b/", "/a/b/n"}, "full");
    // With the last argument true, has_ext is set although the extension is empty, so the dot
    // appears in both the full path and the full name.
    ASSERT_TRUE(KX_filename_assignv_full_ex(record.get(), KX_EMPTY_STRING, s("c"), s("n"), s(""),
                                            true));
    expect_record(record.get(), {{"c"}, "n", "", true, true, "c/", "c/n."}, "full_ex");
    EXPECT_EQ(KX_filename_get_full_name(record.get()), "n.");
    // An empty directory gives no components and a relative record.
    ASSERT_TRUE(KX_filename_assignv_full(record.get(), KX_EMPTY_STRING, s(""), s("n"), s("e")));
    expect_record(record.get(), {{}, "n", "e", true, true, "", "n.e"}, "no directory");
    // A null record or a null string makes the assign functions return false.
    EXPECT_FALSE(KX_filename_assign_full(nullptr, s("/a"), s("n"), s("")));
    EXPECT_FALSE(KX_filename_assign_simple(record.get(), KX_string(nullptr)));
}

TEST(KxFilename, CopyAndRemoveDirectories) {
    Record record = make("/a/b/c/f.txt");
    Record copy(KX_filename_make_copy(record.get()));
    ASSERT_NE(copy, nullptr);
    // Index 1 removes "b"; only "a" and "c" are left, so index 2 is out of range and fails.
    EXPECT_TRUE(KX_filename_remove_dir(copy.get(), 1));
    EXPECT_FALSE(KX_filename_remove_dir(copy.get(), 2));
    EXPECT_EQ(KX_filename_get_full_path(copy.get()), "/a/c/f.txt");
    // The original keeps its own directory list even though its name storage is shared with the
    // copy.
    EXPECT_EQ(KX_filename_get_full_path(record.get()), "/a/b/c/f.txt");
    EXPECT_EQ(copy->name.block(), record->name.block());  // strings are shared
}

TEST(KxFilename, NullArguments) {
    // A null out-pointer makes creation fail with 22 instead of 0.
    EXPECT_EQ(KX_filename_make(nullptr, s("a")), 22);
    EXPECT_EQ(KX_filename_make_copy(nullptr), nullptr);
    EXPECT_EQ(KX_filename_get_dir_count(nullptr), -1);
    EXPECT_TRUE(KX_filename_get_full_path(nullptr) == KX_EMPTY_STRING);
    EXPECT_TRUE(KX_filename_get_name(nullptr) == KX_EMPTY_STRING);
    EXPECT_FALSE(KX_filename_remove_dir(nullptr, 0));
    // Destroying through a null address, or through a pointer that is already null, does nothing.
    KX_filename_destroy(nullptr);
    KX_filename* record = nullptr;
    KX_filename_destroy(&record);
    ASSERT_EQ(KX_filename_make(&record, s("/x")), 0);
    KX_filename_destroy(&record);
    // After destroy the caller's pointer is cleared.
    EXPECT_EQ(record, nullptr);
}

}  // namespace
