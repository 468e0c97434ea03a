// The engine's self-check of a fetched index or info file, with its failures logged through the
// caller's log callback.
#include "common/update_integrity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/digest_text.h"
#include "support/temp_dir.h"
#include "support/update_log_recorder.h"

namespace {

using skarpel::testing::LoggedLine;
using skarpel::testing::md5_of;
constexpr auto record = skarpel::testing::record_log_line;

class UpdateIntegrityTest : public skarpel::testing::TempDirTest {
  protected:
    std::vector<LoggedLine> logged;
    UpdateLogSink sink{record, &logged};
};

TEST_F(UpdateIntegrityTest, FailuresAreLoggedAndReportedAs519) {
    const std::string body = "<INDEX>\n<MODULE NAME=\"m\"/>\n</INDEX>\n";
    const std::string good = dir.write("good.idx", body + "<" + md5_of(body) + ">\n");
    const std::string wrong = dir.write("wrong.idx", body + "<" + md5_of("other") + ">\n");
    const std::string bare = dir.write("bare.idx", body);
    const std::string missing = dir.file("missing.idx");
    const std::string no_such_file = std::strerror(ENOENT);

    const struct {
        const char* name;
        std::string path;
        int kind;
        int result;
        std::vector<LoggedLine> lines;
    } cases[] = {
        {"matches", good, UPDCOM_FILE_KIND_INDEX, UPDATE_OK, {}},
        {"wrong digest",
         wrong,
         UPDCOM_FILE_KIND_INDEX,
         UPDATE_ERR_INTEGRITY,
         {{4, 519, 111, {wrong}}}},
        {"no digest line",
         bare,
         UPDCOM_FILE_KIND_INDEX,
         UPDATE_ERR_INTEGRITY,
         {{4, 519, 111, {bare}}}},
        {"unknown file kind", good, 2, UPDATE_ERR_INTEGRITY, {{4, 519, 111, {good}}}},
        {"cannot be opened",
         missing,
         UPDCOM_FILE_KIND_INFO,
         UPDATE_ERR_INTEGRITY,
         {{4, 519, 0, {missing, no_such_file}}, {4, 519, 111, {missing}}}},
    };
    for (const auto& c : cases) {
        logged.clear();
        EXPECT_EQ(UpdcomCheckFileIntegrityLogged(sink, c.path.c_str(), c.kind), c.result)
            << c.name;
        EXPECT_EQ(logged, c.lines) << c.name;
    }
}

TEST_F(UpdateIntegrityTest, BadArgumentsAreRefusedWithoutLogging) {
    const std::string path = dir.write("any.idx", "text\n");
    EXPECT_EQ(UpdcomCheckFileIntegrityLogged(sink, nullptr, 0), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(logged.empty());
    // Without a log callback the result is the same.
    EXPECT_EQ(UpdcomCheckFileIntegrityLogged(UpdateLogSink{}, path.c_str(), 0),
              UPDATE_ERR_INTEGRITY);
}

}  // namespace
