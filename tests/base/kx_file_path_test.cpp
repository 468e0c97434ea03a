// Path names as text: separators, parents, wildcards and splitting.
#include "base/kx_file_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shorthand for building a KX_string from a literal.
KX_string s(const char* text) { return KX_string::from(text); }

TEST(KxFilePath, StripAndAddSeparators) {
    struct Case { const char* path; const char* stripped; const char* added; };
    // Stripping keeps a lone root, so "///" becomes "/"; adding appends a separator only when none
    // ends the path, so "" becomes "/" and "/a//" stays as it is.
    for (const Case c : {Case{"/a//", "/a", "/a//"}, Case{"///", "/", "///"}, Case{"/", "/", "/"},
                         Case{"", "", "/"}, Case{"a", "a", "a/"}, Case{"a/b/", "a/b", "a/b/"}}) {
        KX_string stripped = s(c.path);
        EXPECT_TRUE(KX_fn_strip_path_separator(&stripped));
        EXPECT_EQ(stripped, c.stripped) << c.path;
        KX_string added = s(c.path);
        EXPECT_TRUE(KX_fn_add_path_separator(&added));
        EXPECT_EQ(added, c.added) << c.path;
        EXPECT_EQ(KX_fn_ends_with_path_separator(s(c.path)), std::string(c.path).ends_with('/'));
    }
    EXPECT_FALSE(KX_fn_strip_path_separator(nullptr));
    EXPECT_FALSE(KX_fn_add_path_separator(nullptr));
}

TEST(KxFilePath, ParentPath) {
    struct Case { const char* path; bool found; const char* parent; };
    // All trailing separators are set aside before the search, so "/a/b/" gives "/a/" while "a//"
    // has no parent; the parent keeps its own separator.
    for (const Case c : {Case{"/a/b/", true, "/a/"}, Case{"/a", true, "/"}, Case{"a/b", true, "a/"},
                         Case{"a", false, ""}, Case{"/", false, ""}, Case{"", false, ""},
                         Case{"a//", false, ""}}) {
        // Preset so the test can show that a failed lookup clears the output.
        KX_string parent = s("previous");
        EXPECT_EQ(KX_fn_parent_path_get(s(c.path), &parent), c.found) << c.path;
        EXPECT_EQ(parent, c.parent) << c.path;
    }
    // The output may be the path's own variable.
    KX_string path = s("/x/y");
    EXPECT_TRUE(KX_fn_parent_path_get(path, &path));
    EXPECT_EQ(path, "/x/");
}

TEST(KxFilePath, FindSeparators) {
    const KX_string path = s("/a/b");
    struct Case { bool reverse; uint32_t start; uint32_t found; };
    // In "/a/b" the separators sit at 0 and 2. Forward from 1 finds 2, and a start past the length
    // finds nothing. Reverse from 3 finds 2, from 1 finds 0, and a start at the length, 4, finds
    // nothing.
    for (const Case c : {Case{false, 0, 0}, Case{false, 1, 2}, Case{false, 3, KX_STRING_INVALID_INDEX},
                         Case{false, 9, KX_STRING_INVALID_INDEX}, Case{true, 3, 2}, Case{true, 1, 0},
                         Case{true, 4, KX_STRING_INVALID_INDEX}}) {
        const uint32_t found = c.reverse ? KX_fn_rfind_path_separator(path, c.start)
                                         : KX_fn_find_path_separator(path, c.start);
        EXPECT_EQ(found, c.found) << c.reverse << " " << c.start;
    }
}

TEST(KxFilePath, Wildcards) {
    struct Case { const char* path; bool wild; };
    // A backslash escapes the next character, so an escaped star is not wild and neither is a
    // trailing lone backslash, but an escaped backslash followed by a star is.
    for (const Case c : {Case{"a*b", true}, Case{"a\\*b", false}, Case{"file?.txt", true},
                         Case{"a\\", false}, Case{"a\\\\*", true}, Case{"plain/path", false},
                         Case{"", false}}) {
        EXPECT_EQ(KX_fn_path_is_wild(s(c.path)), c.wild) << c.path;
    }
}

TEST(KxFilePath, SplitPath) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
        bool has_extension;
    };
    // The extension follows the last dot of the name. A leading dot belongs to the name, a dot in
    // the directory part does not count, and "x." has an empty extension with the flag set. The
    // directory loses its trailing separator, except for the root.
    const Case cases[] = {
        {"/usr/lib/libz.so.1", "/usr/lib", "libz.so", "1", true},
        {"/file.txt", "/", "file", "txt", true},
        {"dir/.profile", "dir", ".profile", "", false},
        {".hidden", "", ".hidden", "", false},
        {"a.b/c", "a.b", "c", "", false},
        {"x.", "", "x", "", true},
        {"noext", "", "noext", "", false},
        {"/", "/", "", "", false},
        {"dir/", "dir", "", "", false},
        {"", "", "", "", false},
    };
    for (const Case& c : cases) {
        KX_string volume = s("v");
        KX_string directory = s("stale");
        KX_string name = s("stale");
        KX_string extension = s("stale");
        // The flag starts opposite to the expected one and the strings start stale, so each output
        // is shown to be written.
        bool has_extension = !c.has_extension;
        ASSERT_TRUE(KX_fn_split_path_ex(s(c.path), &volume, &directory, &name, &extension,
                                        &has_extension));
        EXPECT_EQ(volume, "") << c.path;
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
        EXPECT_EQ(has_extension, c.has_extension) << c.path;
    }

    // Outputs may be null, or the path's own variable.
    KX_string path = s("/d/n.e");
    // The name can be written into the input variable itself.
    ASSERT_TRUE(KX_fn_split_path(path, nullptr, nullptr, &path, nullptr));
    EXPECT_EQ(path, "n");
    EXPECT_FALSE(KX_fn_split_path(KX_string(nullptr), nullptr, nullptr, nullptr, nullptr));
}

TEST(KxFilePath, PlatformAnswers) {
    EXPECT_EQ(KX_fn_get_format(), KX_FN_FORMAT_POSIX);
    EXPECT_EQ(KX_fn_get_path_separator(), '/');
    EXPECT_EQ(KX_fn_get_path_separators(), "/");
    EXPECT_TRUE(KX_fn_get_volume_separator() == KX_EMPTY_STRING);
    EXPECT_TRUE(KX_fn_is_path_separator('/'));
    EXPECT_FALSE(KX_fn_is_path_separator('\\'));
    EXPECT_TRUE(KX_file_is_relative_path(nullptr));
    EXPECT_TRUE(KX_file_is_relative_path("a/b"));
    // A tilde is not expanded, so "~/a" counts as relative, and so does null.
    EXPECT_TRUE(KX_file_is_relative_path("~/a"));
    EXPECT_FALSE(KX_file_is_relative_path("/a"));

    KX_string volume = s("kept");
    KX_string rest;
    // POSIX has no volumes: the volume output is left as it was, and the rest is the whole path.
    EXPECT_TRUE(KX_fn_split_volume(s("/a/b"), &volume, &rest));
    EXPECT_EQ(volume, "kept");
    EXPECT_EQ(rest, "/a/b");
}

}  // namespace
