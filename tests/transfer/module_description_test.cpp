// Cutting module descriptions out of an info file's text, and their file names.
#include "transfer/module_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every description the cutter yields from the start of `text`, or {"malformed"}.
std::vector<std::string> cut_all(std::string_view text, bool with_signature) {
    // Each call starts at position and writes the place after the cut back into position, so the
    // loop walks the text. The first malformed result discards everything found before it.
    std::vector<std::string> found;
    size_t position = 0;
    for (;;) {
        std::string_view description;
        switch (CutModuleDescription(text, position, with_signature, &description, &position)) {
            case ModuleDescriptionCut::none:
                return found;
            case ModuleDescriptionCut::malformed:
                return {"malformed"};
            case ModuleDescriptionCut::found:
                // found is the last label, so control leaves the switch and the loop asks for the
                // next description.
                found.emplace_back(description);
        }
    }
}

// A description runs from <MODULE to </MODULE>, byte for byte with its line endings. With
// with_signature it extends through the comment that must follow, including any whitespace before
// that comment. Text outside modules is skipped. A module left open, even after a complete one, or
// a missing or unclosed signature makes the whole text malformed.
TEST(ModuleDescriptionTest, CutsEveryModuleByteForByte) {
    const struct {
        const char* name;
        const char* text;
        bool with_signature;
        std::vector<std::string> expected;
    } cases[] = {
        {"one per line, CR LF kept inside",
         "<INFO>\r\n<MODULE NAME=\"A\">\r\n <VERSION value=\"1\"/>\r\n</MODULE>\r\n"
         "<MODULE NAME=\"B\"></MODULE>\r\n</INFO>\r\n",
         false,
         {"<MODULE NAME=\"A\">\r\n <VERSION value=\"1\"/>\r\n</MODULE>",
          "<MODULE NAME=\"B\"></MODULE>"}},
        {"written back to back",
         "<INFO><MODULE NAME=\"A\"></MODULE><MODULE NAME=\"B\"></MODULE><MODULE NAME=\"C\">"
         "</MODULE></INFO>",
         false,
         {"<MODULE NAME=\"A\"></MODULE>", "<MODULE NAME=\"B\"></MODULE>",
          "<MODULE NAME=\"C\"></MODULE>"}},
        {"with signature comments, back to back",
         "<INFO>\n<MODULE NAME=\"A\"></MODULE>\n<!-- sig A --><MODULE NAME=\"B\"></MODULE>"
         "<!--sig B-->\n</INFO>",
         true,
         {"<MODULE NAME=\"A\"></MODULE>\n<!-- sig A -->",
          "<MODULE NAME=\"B\"></MODULE><!--sig B-->"}},
        {"no module", "<INFO>\n<OTHER/>\n</INFO>\n", false, {}},
        {"module cut short",
         "<INFO>\n<MODULE NAME=\"A\">\n<VERSION value=\"1\"/>\n",
         false,
         {"malformed"}},
        {"second module cut short",
         "<INFO>\n<MODULE NAME=\"A\"></MODULE>\n<MODULE NAME=\"B\">\n</INFO>",
         false,
         {"malformed"}},
        {"no signature comment",
         "<INFO>\n<MODULE NAME=\"A\"></MODULE>\n</INFO>",
         true,
         {"malformed"}},
        {"signature comment not closed",
         "<INFO>\n<MODULE NAME=\"A\"></MODULE>\n<!-- sig\n</INFO>",
         true,
         {"malformed"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_all(c.text, c.with_signature), c.expected) << c.name;
    }
}

// Names map to module-<name in lower case>.info. A name counts as plain when it holds no slash or
// backslash, so .. alone is plain here.
TEST(ModuleDescriptionTest, FileNamesAreLowerCaseAndPlain) {
    EXPECT_EQ(ModuleDescriptionFileName("KXE2"), "module-kxe2.info");
    EXPECT_EQ(ModuleDescriptionFileName("Vdf"), ModuleDescriptionFileName("VDF"));

    const struct {
        const char* name;
        bool plain;
    } names[] = {
        {"VDF", true},        {"..", true},       {"a.b-c_d", true},
        {"../../etc", false}, {"sub/dir", false}, {"..\\up", false},
    };
    for (const auto& n : names) EXPECT_EQ(ModuleDescriptionNameIsPlain(n.name), n.plain) << n.name;
}

}  // namespace
