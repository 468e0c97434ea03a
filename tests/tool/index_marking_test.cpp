// The tool's marking of the index tree against the files in its temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/digest_file.h"
#include "common/xml_util.h"
#include "support/temp_dir.h"
#include "tool/skarpel_data.h"
#include "tool/skarpel_mark.h"

using skarpel::testing::TempDirTest;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// The digest in the same form the marking code computes for files on disk, so matching content
// compares equal.
std::string md5_of(const std::string& text) {
    KX_string digest;
    GetStringDigest(KX_string::from(text), &digest, 0);
    return digest.str();
}

// An empty digest leaves out CHECKSUM and an empty version leaves out VERSION. Every file gets a
// DELTA child, which the last test looks for.
std::string file_element(const std::string& name, const std::string& digest,
                         const std::string& version = "") {
    std::string element = "<FILE><NAME value=\"" + name + "\"/><OS value=\"ALL\"/>";
    if (!version.empty()) element += "<VERSION value=\"" + version + "\"/>";
    if (!digest.empty()) {
        element += "<CHECKSUM type=\"FILE\" algorithm=\"MD5\" value=\"" + digest + "\"/>";
    }
    element += "<DELTA><NAME value=\"d\"/></DELTA></FILE>";
    return element;
}

// SOURCE as the servers write it: relative to the download directory, with a leading "/".
std::string module_element(const std::string& name, const std::string& files) {
    // With SOURCE "/engine", the files of module engine are looked for under temp/engine.
    return "<MODULE NAME=\"" + name + "\"><DESTINATION value=\"/opt/x\"/><SOURCE value=\"/" + name +
           "\"/>" + files + "</MODULE>";
}

class IndexMarkingTest : public TempDirTest {
protected:
    // `versionCheck` is on for every test, so a VERSION element takes part in the decision.
    void SetUp() override {
        data.updatedFiles.reset(KX_strarray_make(0));
        data.tempDirectory = KX_string::from(dir.file("temp") + "/");
        data.update.versionCheck = true;
    }

    void load(const std::string& modules) {
        const std::string xml = "<UPDATE>" + modules + "</UPDATE>";
        // Each call replaces the whole tree, so a test can mark several indexes in turn.
        data.indexTree = ScewTreeGet(xml.data(), xml.size());
        // A failure here returns only from `load`; the calling test goes on.
        ASSERT_NE(data.indexTree, nullptr);
    }
    // Reads the attribute of the first node the XPath matches. A missing node or attribute gives
    // an empty string.
    std::string flag(const char* xpath, const char* attribute) const {
        return data.indexTree->select_node(xpath).node().attribute(attribute).value();
    }
    std::vector<std::string> updated() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < KX_dynarray_count_get(data.updatedFiles.get()); ++i)
            names.emplace_back(KX_strarray_item_get_cstr(data.updatedFiles.get(), static_cast<uint32_t>(i)));
        return names;
    }

    SkarpelData data;
};

// Nothing exists under the temporary directory, so every file is missing and every module is
// dirty.
TEST_F(IndexMarkingTest, AFreshTemporaryDirectoryMakesEveryFileDirty) {
    load(module_element("engine", file_element("a.bin", md5_of("a")) +
                                      file_element("b.bin", md5_of("b"))) +
         module_element("defs", file_element("c.vdf", md5_of("c"))));
    ASSERT_EQ(SkarpelMarkDirtyFiles(&data), 0);
    EXPECT_FALSE(data.nothingDirty);
    EXPECT_EQ(flag("//MODULE[@NAME='engine']", "isDirtyModule"), "true");
    EXPECT_EQ(flag("//MODULE[@NAME='defs']", "isDirtyModule"), "true");
    EXPECT_EQ(flag("//FILE[NAME/@value='c.vdf']", "isDirty"), "true");
    EXPECT_THAT(updated(), UnorderedElementsAre("a.bin", "b.bin", "c.vdf"));
}

TEST_F(IndexMarkingTest, OnlyFilesThatDifferOrAreMissingAreDirty) {
    dir.write("temp/engine/same.bin", "same");
    dir.write("temp/engine/changed.bin", "old content");
    load(module_element("engine", file_element("same.bin", md5_of("same")) +
                                      file_element("changed.bin", md5_of("new content")) +
                                      file_element("nodigest.bin", "")) +
         module_element("clean", file_element("same.bin", md5_of("same"))));
    // Written after loading but before marking, which shows the disk is read when marking runs.
    dir.write("temp/clean/same.bin", "same");
    ASSERT_EQ(SkarpelMarkDirtyFiles(&data), 0);
    // The XPath finds engine's same.bin first, the one listed first.
    EXPECT_EQ(flag("//FILE[NAME/@value='same.bin']", "isDirty"), "false");
    EXPECT_EQ(flag("//FILE[NAME/@value='changed.bin']", "isDirty"), "true");
    EXPECT_EQ(flag("//FILE[NAME/@value='nodigest.bin']", "isDirty"), "true");
    EXPECT_EQ(flag("//MODULE[@NAME='engine']", "isDirtyModule"), "true");
    EXPECT_EQ(flag("//MODULE[@NAME='clean']", "isDirtyModule"), "false");
    // A file with no digest cannot be verified, so it is listed as dirty.
    EXPECT_THAT(updated(), UnorderedElementsAre("changed.bin", "nodigest.bin"));
}

TEST_F(IndexMarkingTest, VersionsDecideBeforeDigests) {
    const std::string block = "<FIB_UTILITY>VERSION=1.2.3.4</FIB_UTILITY>";
    dir.write("temp/engine/tool.bin", block);
    load(module_element("engine", file_element("tool.bin", md5_of(block), "1.2.4.0")));
    ASSERT_EQ(SkarpelMarkDirtyFiles(&data), 0);
    EXPECT_THAT(updated(), ElementsAre("tool.bin 1.2.3.4 -> 1.2.4.0"));

    load(module_element("engine", file_element("tool.bin", md5_of(block), "1.2.3.4")));
    ASSERT_EQ(SkarpelMarkDirtyFiles(&data), 0);
    EXPECT_TRUE(data.nothingDirty);
    // Expects the list to hold only this run's names, even though the first run listed one.
    EXPECT_THAT(updated(), ElementsAre());

    // A local file newer than the index stops the marking.
    load(module_element("engine", file_element("tool.bin", md5_of(block), "1.0.0.0")));
    EXPECT_EQ(SkarpelMarkDirtyFiles(&data), 17);
}

TEST_F(IndexMarkingTest, ModulesWithoutFilesLeaveNothingDirty) {
    load(module_element("empty", ""));
    ASSERT_EQ(SkarpelMarkDirtyFiles(&data), 0);
    EXPECT_TRUE(data.nothingDirty);
    // A module with no files is not dirty.
    EXPECT_EQ(flag("//MODULE", "isDirtyModule"), "false");
}

TEST_F(IndexMarkingTest, IncompleteIndexElementsAreErrors) {
    struct Case {
        const char* what;
        std::string modules;
        int result;
    };
    const Case cases[] = {
        {"module without NAME", "<MODULE><SOURCE value=\"s\"/><DESTINATION value=\"d\"/></MODULE>",
         13},
        {"module without SOURCE", "<MODULE NAME=\"m\"><DESTINATION value=\"d\"/></MODULE>", 11},
        {"file without OS",
         module_element("m", "<FILE><NAME value=\"x\"/></FILE>"), 10},
        {"rooted name climbing out", module_element("m", file_element("/../../x", md5_of("x"))),
         11},
        {"file name climbing out", module_element("m", file_element("../../x", md5_of("x"))), 11},
        {"source climbing out",
         "<MODULE NAME=\"m\"><DESTINATION value=\"d\"/><SOURCE value=\"../..\"/></MODULE>", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.modules);
        EXPECT_EQ(SkarpelMarkDirtyFiles(&data), c.result);
    }
    data.indexTree.reset();
    // With no tree both marking functions give 13.
    EXPECT_EQ(SkarpelMarkDirtyFiles(&data), 13);
    EXPECT_EQ(SkarpelMarkPrivateDirtyFiles(&data), 13);
}

TEST_F(IndexMarkingTest, MarkingEverythingDirtyReachesFilesDeltasAndModules) {
    dir.write("temp/engine/same.bin", "same");
    load(module_element("engine", file_element("same.bin", md5_of("same"))));
    ASSERT_EQ(SkarpelMarkDirtyFiles(&data), 0);
    EXPECT_EQ(flag("//FILE", "isDirty"), "false");

    // Private marking marks every file, delta and module, whatever is on disk.
    ASSERT_EQ(SkarpelMarkPrivateDirtyFiles(&data), 0);
    EXPECT_EQ(flag("//FILE", "isDirty"), "true");
    EXPECT_EQ(flag("//DELTA", "isDirty"), "true");
    EXPECT_EQ(flag("//MODULE", "isDirtyModule"), "true");
}

}  // namespace
