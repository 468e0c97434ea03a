// The module cache with real info files and a real cache directory: version decisions and
// policies, forced mode, module-name lists, malformed input, clean starts of every check, and
// copies into the cache that fail midway.
#include "transfer/cache_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/update_log_recorder.h"

namespace fs = std::filesystem;

namespace {

using skarpel::testing::LoggedLine;
// Runs the module cache manager against a real cache directory inside a temporary directory. SetUp
// creates the manager with a recorder that appends to `logged` and begins a check on "cache".
// Tests then write info files and call cache_manager_dump, which parses them into `table`. They
// inspect the resulting policies, the descriptions pending in the cache's temporary subdirectory,
// and the cache after cache_manager_copy_from_tmp_to_cache. `force` goes into dump as a request
// for forced mode and comes back set when dump switched to it. Each fresh check starts with
// cache_manager_begin_check, and TearDown runs cleanup before destroy.
constexpr auto record = skarpel::testing::record_log_line;

// Builds one MODULE element. VERSION is left out when `version` is empty, and SOURCE always points
// at /mods/<name>.
std::string module(const std::string& name, const std::string& version) {
    std::string text = "<MODULE NAME=\"" + name + "\">\n";
    if (!version.empty()) text += "  <VERSION value=\"" + version + "\"/>\n";
    return text + "  <SOURCE value=\"/mods/" + name + "\"/>\n</MODULE>";
}

// Wraps the modules in INFO, one per line, ending with a CHECKSUM element whose value is 0.
std::string info(const std::vector<std::string>& modules) {
    std::string text = "<?xml version=\"1.0\"?>\n<INFO>\n";
    for (const std::string& m : modules) text += m + "\n";
    return text + "<CHECKSUM type=\"INFO\" algorithm=\"MD5\" value=\"0\"/>\n</INFO>\n";
}

class CacheManagerTest : public skarpel::testing::TempDirTest {
  protected:
    void SetUp() override {
        // The directory is made before begin_check is handed it.
        fs::create_directory(cache_dir());
        ASSERT_EQ(cache_manager_create(&manager, record, &logged), 0);
        ASSERT_EQ(cache_manager_begin_check(manager, KX_string::from(cache_dir()), false, &table),
                  0);
    }
    void TearDown() override {
        // Cleanup runs first, while the manager still exists.
        cache_manager_cleanup(manager);
        cache_manager_destroy(&manager);
    }

    std::string cache_dir() const { return dir.file("cache"); }
    std::string cached(const std::string& name) const { return cache_dir() + "/" + name; }
    std::string cached_text(const std::string& name) const {
        return skarpel::testing::read_file(cached(name));
    }
    void put_in_cache(const std::string& name, const std::string& version) {
        // The name is used as given in both the file name and NAME. So put_in_cache("av", ...)
        // holds NAME="av", which is why skipped cases compare against module("av", ...).
        dir.write("cache/module-" + name + ".info", module(name, version));
    }
    // The descriptions waiting in temporary directories of the cache directory.
    std::vector<std::string> pending() const {
        std::vector<std::string> found;
        for (const auto& tmp : fs::directory_iterator(cache_dir())) {
            if (!tmp.is_directory()) continue;
            for (const auto& entry : fs::directory_iterator(tmp.path())) {
                found.push_back(entry.path().filename().string());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    int dump(const std::string& info_name, const std::string& text) {
        // Writes the info file first, then passes the shared table, the force flag and the name
        // list.
        return cache_manager_dump(manager, &table, &force, dir.write(info_name, text).c_str(),
                                  &names);
    }
    int policy(const char* name) {
        // Left at -1 when the lookup fails, and that failure is reported with the module's name.
        int value = -1;
        EXPECT_EQ(UpdateHelperModulePolicyGet(&table, name, &value), 0) << name;
        return value;
    }

    std::vector<LoggedLine> logged;
    cache_manager* manager = nullptr;
    UpdateModuleTable table;
    bool force = false;
    // An empty list does not restrict which modules are decided.
    std::vector<std::string> names;
};

TEST_F(CacheManagerTest, OfferedVersionAgainstCachedVersion) {
    const struct {
        const char* offered;
        int policy;
        bool written;
    } cases[] = {
        {"2.0.0.0", UPDATE_MODULE_POLICY_SKIP, false},
        {"3.0.0.0", UPDATE_MODULE_POLICY_UPDATE, true},
        {"3.0.0.1", UPDATE_MODULE_POLICY_UPDATE, true},
    };
    for (const auto& c : cases) {
        // Rewritten each round, because an earlier round may have replaced it with the offered
        // text.
        put_in_cache("av", "3.0.0.0");
        // A new check for each round, so the previous round's pending description and table
        // entries are gone.
        ASSERT_EQ(cache_manager_begin_check(manager, KX_string::from(cache_dir()), false, &table),
                  0);
        const std::string offered = module("AV", c.offered);
        ASSERT_EQ(dump("p.info", info({offered})), 0) << c.offered;
        EXPECT_FALSE(force);
        EXPECT_EQ(policy("AV"), c.policy) << c.offered;
        ASSERT_EQ(cache_manager_copy_from_tmp_to_cache(manager), 0);
        EXPECT_EQ(cached_text("module-av.info"), c.written ? offered : module("av", "3.0.0.0"))
            << c.offered;
    }
    EXPECT_TRUE(logged.empty());
}

TEST_F(CacheManagerTest, MissingDescriptionSwitchesToForcedModeAndEveryModuleIsWritten) {
    put_in_cache("a", "9.0.0.0");
    // Written back to back and with CR LF line ends: each description is kept byte for byte.
    const std::string a = module("A", "1.0.0.0");
    const std::string b = "<MODULE NAME=\"B\">\r\n<VERSION value=\"2.0.0.0\"/>\r\n</MODULE>";
    const std::string c = "<MODULE NAME=\"c\"><VERSION value=\"3.0.0.0\"/></MODULE>";
    // b + c forms one list item, so C follows B's closing tag with no newline between them.
    const std::string text = info({a, b + c});

    // B and C have no cached description, so dump refuses the whole file, sets force, logs one
    // line and leaves nothing pending.
    EXPECT_EQ(dump("p.info", text), UPDATE_ERR_CACHE_MISMATCH);
    EXPECT_TRUE(force);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{3, 604, 186, {}}}));
    EXPECT_TRUE(pending().empty());

    // The session starts over and reads the same file again, now in forced mode.
    ASSERT_EQ(cache_manager_begin_check(manager, KX_string::from(cache_dir()), false, &table), 0);
    ASSERT_EQ(dump("p.info", text), 0);
    EXPECT_EQ(pending(),
              (std::vector<std::string>{"module-a.info", "module-b.info", "module-c.info"}));
    for (const char* name : {"A", "B", "C"}) EXPECT_EQ(policy(name), UPDATE_MODULE_POLICY_UPDATE);

    ASSERT_EQ(cache_manager_copy_from_tmp_to_cache(manager), 0);
    EXPECT_EQ(cached_text("module-a.info"), a);  // forced mode writes the older version too
    EXPECT_EQ(cached_text("module-b.info"), b);
    EXPECT_EQ(cached_text("module-c.info"), c);
    struct stat info {};
    ASSERT_EQ(stat(cached("module-b.info").c_str(), &info), 0);
    // Descriptions copied into the cache get permission bits 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(CacheManagerTest, ModuleWithoutVersion) {
    for (const bool forced : {false, true}) {
        // Set before each check; a module without a version gets UPDATE if forced and NO_VERSION
        // otherwise, and either way writes nothing.
        force = forced;
        ASSERT_EQ(cache_manager_begin_check(manager, KX_string::from(cache_dir()), false, &table),
                  0);
        ASSERT_EQ(dump("p.info", info({module("NOVER", "")})), 0);
        EXPECT_EQ(policy("NOVER"),
                  forced ? UPDATE_MODULE_POLICY_UPDATE : UPDATE_MODULE_POLICY_NO_VERSION);
        EXPECT_TRUE(pending().empty());
    }
}

TEST_F(CacheManagerTest, FirstInfoFileDecidesAModuleAndNamesDifferingInCaseShareOneFile) {
    put_in_cache("kxe", "5.0.0.0");
    const std::string first = module("KXE", "5.0.0.0");
    ASSERT_EQ(dump("p.info", info({first})), 0);
    // The second file offers a lower version of the same module under other letter case. It
    // neither replaces the first decision nor adds a second entry.
    ASSERT_EQ(dump("inc.info", info({module("Kxe", "4.0.0.0")})), 0);
    EXPECT_EQ(policy("kxe"), UPDATE_MODULE_POLICY_UPDATE);
    KX_string version;
    // Lookups work in any case: "kxe" above, "KXE" here.
    ASSERT_EQ(UpdateHelperModuleVersionGet(&table, "KXE", &version), 0);
    EXPECT_EQ(version.str(), "5.0.0.0");
    EXPECT_EQ(table.modules.size(), 1u);
    ASSERT_EQ(cache_manager_copy_from_tmp_to_cache(manager), 0);
    EXPECT_EQ(cached_text("module-kxe.info"), first);
}

TEST_F(CacheManagerTest, ModuleNameListRestrictsTheDecisions) {
    put_in_cache("want", "1.0.0.0");
    names = {"want"};  // compared in upper case
    ASSERT_EQ(dump("p.info", info({module("OTHER", "1.0.0.0"), module("WANT", "2.0.0.0")})), 0);
    EXPECT_FALSE(force);  // OTHER has no cached description, but it was not asked for
    EXPECT_EQ(policy("WANT"), UPDATE_MODULE_POLICY_UPDATE);
    const UpdateModuleData* other = UpdateModuleTableFind(&table, "OTHER");
    ASSERT_NE(other, nullptr);
    // A module left out of the list still gets a table entry, but without a version and with
    // policy NO_VERSION.
    EXPECT_TRUE(other->version.empty());
    EXPECT_EQ(other->policy, UPDATE_MODULE_POLICY_NO_VERSION);
    EXPECT_EQ(pending(), std::vector<std::string>{"module-want.info"});
}

TEST_F(CacheManagerTest, BadInfoFilesAreRefusedWithALoggedError) {
    force = true;  // every module would be written
    const std::string empty_path = dir.file("bad.info");
    const struct {
        const char* name;
        std::string text;
        int result;
        LoggedLine line;
    } cases[] = {
        {"empty file", "", 597, {4, 597, 180, {empty_path}}},
        {"module cut short",
         "<INFO>\n<MODULE NAME=\"A\">\n<VERSION value=\"1.0.0.0\"/>\n",
         597,
         {4, 597, 180, {empty_path}}},
        {"module without NAME",
         info({"<MODULE><VERSION value=\"1.0.0.0\"/></MODULE>"}),
         597,
         {4, 597, 180, {empty_path}}},
        {"module that does not parse",
         info({"<MODULE NAME=\"A\"><VERSION></MODULE>"}),
         597,
         {4, 597, 180, {empty_path}}},
        {"self-closed module swallowing the next",
         info({"<MODULE NAME=\"A\"/>", module("B", "1.0.0.0")}),
         597,
         {4, 597, 180, {empty_path}}},
        {"version that is no number", info({module("A", "1.x")}), 559, {4, 559, 101, {}}},
        {"name leading out of the cache",
         info({module("../../escaped", "1.0.0.0")}),
         597,
         {4, 597, 5, {"module-../../escaped.info", cache_dir()}}},
    };
    // Every case is a fresh check in forced mode, so without the error the good module would be
    // pending.
    for (const auto& c : cases) {
        logged.clear();
        ASSERT_EQ(cache_manager_begin_check(manager, KX_string::from(cache_dir()), false, &table),
                  0);
        // A good module first, so that the failure has something to remove.
        const std::string text =
            c.text.empty() ? c.text : info({module("GOOD", "1.0.0.0")}) + c.text;
        EXPECT_EQ(dump("bad.info", text), c.result) << c.name;
        EXPECT_EQ(logged, std::vector<LoggedLine>{c.line}) << c.name;
        EXPECT_TRUE(pending().empty()) << c.name;
    }
    // The "../" name is refused before anything is written, at both places it could have led to.
    EXPECT_FALSE(fs::exists(dir.file("escaped.info")));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.info"));

    logged.clear();
    const std::string missing = dir.file("missing.info");
    EXPECT_EQ(cache_manager_dump(manager, &table, &force, missing.c_str(), &names), 595);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{4, 595, 0, {missing, std::strerror(ENOENT)}}}));
    // A null force pointer is refused with 556 before the file is looked at.
    EXPECT_EQ(cache_manager_dump(manager, &table, nullptr, missing.c_str(), &names), 556);
}

TEST_F(CacheManagerTest, SignatureCommentIsPartOfTheDescriptionAndIsRequired) {
    ASSERT_EQ(cache_manager_begin_check(manager, KX_string::from(cache_dir()), true, &table), 0);
    force = true;
    const std::string signed_module = module("S", "1.0.0.0") + "\n<!-- signature -->";
    ASSERT_EQ(dump("p.info", info({signed_module})), 0);
    ASSERT_EQ(cache_manager_copy_from_tmp_to_cache(manager), 0);
    // The comment after </MODULE> is kept byte for byte in the cached description.
    EXPECT_EQ(cached_text("module-s.info"), signed_module);

    // A module without its signature comment ends the dump and removes what was written.
    ASSERT_EQ(cache_manager_begin_check(manager, KX_string::from(cache_dir()), true, &table), 0);
    force = true;
    EXPECT_EQ(dump("p.info", info({signed_module, module("U", "1.0.0.0")})), 597);
    EXPECT_TRUE(pending().empty());

    // A cached description whose signature does not verify is no usable cache entry.
    ASSERT_EQ(cache_manager_begin_check(manager, KX_string::from(cache_dir()), true, &table), 0);
    force = false;
    logged.clear();
    EXPECT_EQ(dump("p.info", info({signed_module})), UPDATE_ERR_CACHE_MISMATCH);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{3, 604, 186, {}}}));
}

TEST_F(CacheManagerTest, EveryCheckStartsClean) {
    put_in_cache("av", "4.0.0.0");
    // The first check, on a server that offers 5, writes the new description; the download then
    // fails and the session checks again on a server that still offers 3.
    ASSERT_EQ(dump("p.info", info({module("AV", "5.0.0.0")})), 0);
    EXPECT_EQ(policy("AV"), UPDATE_MODULE_POLICY_UPDATE);

    ASSERT_EQ(cache_manager_begin_check(manager, KX_string::from(cache_dir()), false, &table), 0);
    ASSERT_EQ(dump("p.info", info({module("AV", "3.0.0.0")})), 0);
    EXPECT_EQ(policy("AV"), UPDATE_MODULE_POLICY_SKIP);
    ASSERT_EQ(cache_manager_copy_from_tmp_to_cache(manager), 0);
    EXPECT_EQ(cached_text("module-av.info"), module("av", "4.0.0.0"));
}

TEST_F(CacheManagerTest, TemporaryDirectoryLeftByAnEarlierRunIsEmptiedFirst) {
    put_in_cache("old", "1.0.0.0");
    // Already in the cache's temporary directory, with a version that would win if it were copied.
    dir.write("cache/cache-tmp_Ab12Cd/module-old.info", module("OLD", "9.0.0.0"));
    force = true;
    ASSERT_EQ(dump("p.info", info({module("NEW", "1.0.0.0")})), 0);
    // The leftover directory is reused rather than a new one made, but it is emptied first, so
    // only NEW is pending.
    EXPECT_EQ(manager->tmpCacheDir.str(), cache_dir() + "/cache-tmp_Ab12Cd");
    EXPECT_EQ(pending(), std::vector<std::string>{"module-new.info"});
    ASSERT_EQ(cache_manager_copy_from_tmp_to_cache(manager), 0);
    EXPECT_EQ(cached_text("module-old.info"), module("old", "1.0.0.0"));

    // Cleanup removes the temporary directory itself.
    EXPECT_EQ(cache_manager_cleanup(manager), 0);
    EXPECT_FALSE(fs::exists(cache_dir() + "/cache-tmp_Ab12Cd"));
}

// Makes the next file write of this process fail beyond `bytes` (as a full disk would), without
// killing the process; undone when the object goes away.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The old limit is saved for the destructor, and SIGXFSZ is ignored. A write past the
        // limit then fails with EFBIG instead of ending the process. Only the soft limit is
        // lowered.
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is restored before the signal handler, undoing the constructor in reverse
        // order.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

// The copy writes "<name>.tmp" next to the target and renames it. The 4096 'x' bytes make the
// description far longer than the 100-byte limit used below.
TEST_F(CacheManagerTest, InterruptedCopyLeavesThePreviousDescriptionWhole) {
    put_in_cache("av", "1.0.0.0");
    const std::string previous = cached_text("module-av.info");
    const std::string offered =
        "<MODULE NAME=\"AV\">\n<VERSION value=\"2.0.0.0\"/>\n<NOTE value=\"" +
        std::string(4096, 'x') + "\"/>\n</MODULE>";
    ASSERT_EQ(dump("p.info", info({offered})), 0);
    // The pending copy in the temporary directory, named as the source in the log line.
    const std::string source = manager->tmpCacheDir.str() + "/module-av.info";

    // A directory where the temporary file must go: the copy cannot even start.
    fs::create_directory(cached("module-av.info.tmp"));
    logged.clear();
    // The errno value is returned directly. The single line names the source, the cache directory
    // and the errno text.
    EXPECT_EQ(cache_manager_copy_from_tmp_to_cache(manager), EISDIR);
    EXPECT_EQ(
        logged,
        (std::vector<LoggedLine>{{4, 559, 102, {source, cache_dir(), std::strerror(EISDIR)}}}));
    EXPECT_EQ(cached_text("module-av.info"), previous);
    fs::remove(cached("module-av.info.tmp"));

    // The disk fills up in the middle of the write.
    {
        FileSizeLimit limit(100);
        // Fails partway with EFBIG. The partial .tmp file is removed and the old description stays
        // whole.
        EXPECT_EQ(cache_manager_copy_from_tmp_to_cache(manager), EFBIG);
    }
    EXPECT_EQ(cached_text("module-av.info"), previous);
    EXPECT_FALSE(fs::exists(cached("module-av.info.tmp")));

    // A temporary file left by a copy that died before its rename is neither taken for a
    // description nor in the way of the next copy.
    dir.write("cache/module-av.info.tmp", "<MODULE NAME=\"AV\">\n  <VERS");
    EXPECT_EQ(cached_text("module-av.info"), previous);
    ASSERT_EQ(cache_manager_copy_from_tmp_to_cache(manager), 0);
    EXPECT_EQ(cached_text("module-av.info"), offered);
    EXPECT_FALSE(fs::exists(cached("module-av.info.tmp")));
}

// Only regular files named "module-" plus anything plus ".info" are listed, even "module-.info".
// Directories, links, a ".tmp" suffix and other prefixes are not.
TEST(CacheManagerFilterTest, ListsOnlyRegularDescriptionFiles) {
    const struct {
        KX_filetype type;
        const char* name;
        bool listed;
    } entries[] = {
        {KX_FILETYPE_REG, "module-vdf.info", true},
        {KX_FILETYPE_REG, "module-.info", true},
        {KX_FILETYPE_DIR, "module-vdf.info", false},
        {KX_FILETYPE_LNK, "module-vdf.info", false},
        {KX_FILETYPE_REG, "module-vdf.info.tmp", false},
        {KX_FILETYPE_REG, "modules.info", false},
        {KX_FILETYPE_REG, "x-module-vdf.info", false},
    };
    for (const auto& e : entries) {
        const KX_finfo info{e.type, e.name, e.name};
        EXPECT_EQ(cache_manager_modules_template_entry_func(&info, nullptr), e.listed) << e.name;
    }
}

// Create refuses a null callback and an output pointer that already holds a manager. The cache
// directory starts as ".". Destroy clears the pointer, after which destroy and copy both return
// 556.
TEST(CacheManagerLifeTest, CreateSetAndDestroy) {
    std::vector<LoggedLine> logged;
    cache_manager* manager = nullptr;
    EXPECT_EQ(cache_manager_create(&manager, nullptr, &logged), 556);
    ASSERT_EQ(cache_manager_create(&manager, record, &logged), 0);
    EXPECT_EQ(cache_manager_create(&manager, record, &logged), 556);  // already holds one
    EXPECT_EQ(cache_manager_cache_dir_get(manager).str(), ".");
    EXPECT_EQ(cache_manager_cache_dir_set(manager, KX_string::from("/var/cache/x")), 0);
    EXPECT_EQ(cache_manager_cache_dir_get(manager).str(), "/var/cache/x");
    EXPECT_EQ(cache_manager_cache_dir_get(nullptr).str(), "");
    EXPECT_EQ(cache_manager_copy_from_tmp_to_cache(manager), 0);  // nothing written yet
    EXPECT_EQ(cache_manager_destroy(&manager), 0);
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(cache_manager_destroy(&manager), 556);
    EXPECT_EQ(cache_manager_copy_from_tmp_to_cache(nullptr), 556);
}

}  // namespace
