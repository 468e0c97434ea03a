/*
 * Checks the plural-rule parser and evaluator. KX_plural_form_calculator_make parses a text such
 * as "nplurals=2; plural=(n != 1);" into rule.expression, and KX_plural_form_calculator_evaluate
 * maps a signed count n to an unsigned form index. When parsing fails, expression stays null and
 * evaluation gives form 0. The scanner tests set scanner.text directly and call
 * KX_plural_form_scanner_next_token once per token, reading scanner.token and, for numbers,
 * scanner.value.
 */
#include "base/kx_plural_expr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three forms. Form 0 is for a last digit of 1 unless the last two digits are 11. Form 1 is for a
// last digit of 2 to 4 unless the tens digit is 1. Form 2 is for everything else. Trace for 111:
// 111%10 is 1 but 111%100 is 11, so it is not form 0; 1 is not in 2..4, so it is form 2. Trace for
// 21: 21%10 is 1 and 21%100 is 21, so it is form 0.
constexpr const char* kSlavic =
    "nplurals=3; plural=n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
    "(n%100<10 || n%100>=20) ? 1 : 2;";

// One expected result: the rule text, a count that may be negative, and the form index the
// evaluator must return for it.
struct FormCase {
    const char* rule;
    int32_t n;
    uint32_t form;
};

TEST(PluralRule, ChoosesTheFormForEachCount) {
    const std::vector<FormCase> cases = {
        {"nplurals=2; plural=(n != 1);", 1, 0},
        {"nplurals=2; plural=(n != 1);", 0, 1},
        {"nplurals=2; plural=(n != 1);", 2, 1},
        {kSlavic, 1, 0},
        {kSlavic, 21, 0},
        {kSlavic, 2, 1},
        {kSlavic, 24, 1},
        {kSlavic, 5, 2},
        {kSlavic, 11, 2},
        {kSlavic, 12, 2},
        {kSlavic, 111, 2},
        // ?: nests to the right.
        {"nplurals=3; plural=n==0 ? 0 : n==1 ? 1 : 2;", 0, 0},
        {"nplurals=3; plural=n==0 ? 0 : n==1 ? 1 : 2;", 1, 1},
        {"nplurals=3; plural=n==0 ? 0 : n==1 ? 1 : 2;", 7, 2},
        // Chains of || and && are allowed.
        {"nplurals=2; plural=n==1 || n==2 || n==3;", 3, 1},
        {"nplurals=2; plural=n==1 || n==2 || n==3;", 4, 0},
        {"nplurals=2; plural=n>1 && n<5 && n!=3;", 4, 1},
        {"nplurals=2; plural=n>1 && n<5 && n!=3;", 3, 0},
        // Remainder by zero is 0, not a crash.
        {"nplurals=2; plural=n%0;", 5, 0},
        {"nplurals=2; plural=(n%n) == 0;", 0, 1},
        // '%' takes both sides as unsigned: -1 is 4294967295, whose remainder by 10 is 5.
        {"nplurals=10; plural=n%10;", -1, 5},
        // Comparisons are signed.
        {"nplurals=2; plural=n<0;", -5, 1},
        // A value that names no form falls back to form 0, including the value nplurals itself.
        {"nplurals=3; plural=n>5 ? 7 : 1;", 6, 0},
        {"nplurals=3; plural=n>5 ? 7 : 1;", 1, 1},
        {"nplurals=2; plural=2;", 1, 0},
        {"nplurals=3; plural=4294967295;", 1, 0},
        // Spaces anywhere between tokens.
        {"  nplurals = 2 ; plural = ( n != 1 ) ;  ", 5, 1},
    };
    // A fresh calculator is made for each case, so no expression from an earlier rule can be
    // evaluated by mistake.
    for (const FormCase& c : cases) {
        KX_plural_form_calculator rule;
        ASSERT_TRUE(KX_plural_form_calculator_make(&rule, c.rule)) << c.rule;
        EXPECT_EQ(KX_plural_form_calculator_evaluate(&rule, c.n), c.form)
            << c.rule << " n=" << c.n;
    }
}

// Every text here must be refused. The last two show that depth and length are bounded: 1000
// nested parentheses and a chain of 10000 '||' fail, while 40 levels pass in
// AcceptsModerateNesting.
TEST(PluralRule, RejectsWhatTheLanguageDoesNotHave) {
    const std::vector<std::string> rules = {
        "nplurals=2; plural=n%10%3;",       // one '%' per level
        "nplurals=2; plural=n==1==1;",      // one '==' per level
        "nplurals=2; plural=n<1<2;",        // one comparison per level
        "nplurals=2; plural=(n != 1); x",   // text after the final ';'
        "nplurals=2; plural=(n != 1);;",
        "nplurals=2; plural=(n != 1)",      // no final ';'
        "nplurals=2; plural=!n;",
        "nplurals=2; plural=n & 1;",
        "nplurals=2; plural=n | 1;",
        "nplurals=2; plural=-n;",
        "nplurals=2; plural=n+1;",
        "nplurals=2; plural=n*2;",
        "nplurals=2;\tplural=n;",           // only spaces separate tokens
        "nplurals=2; plural=m;",
        "nplurals=2; plural=n2;",
        "nplurals=2; plural=(n;",
        "nplurals=2; plural=n);",
        "nplurals=2; plural=n ? 1;",
        "nplurals=2; plural=;",
        "plural=n; nplurals=2;",
        "nplurals=n; plural=n;",
        "nplurals=2 plural=n;",
        "nplurals=2; plural=4294967296;",   // numbers are 32 bits
        "",
        std::string(1000, '(') + "n" + std::string(1000, ')'),
        [] {
            // Builds "n||n||...||n;" with 10001 operands joined by 10000 '||' operators.
            std::string chain = "nplurals=2; plural=n";
            for (int i = 0; i < 10000; ++i) chain += "||n";
            return chain + ";";
        }(),
    };
    // After a refusal, evaluating n=2 must give 0. A partly built expression for "plural=n" would
    // give 2, and one for "(n != 1)" would give 1, so 0 shows that nothing parsed before the error
    // is kept.
    for (const std::string& text : rules) {
        KX_plural_form_calculator rule;
        EXPECT_FALSE(KX_plural_form_calculator_make(&rule, text.c_str())) << text.substr(0, 60);
        EXPECT_EQ(rule.expression, nullptr);
        EXPECT_EQ(KX_plural_form_calculator_evaluate(&rule, 2), 0u);
    }
}

// Forty levels of parentheses are within the accepted depth. With n=3, "3 != 1" is true, so form
// 1.
TEST(PluralRule, AcceptsModerateNesting) {
    const std::string text =
        "nplurals=2; plural=" + std::string(40, '(') + "n != 1" + std::string(40, ')') + ";";
    KX_plural_form_calculator rule;
    ASSERT_TRUE(KX_plural_form_calculator_make(&rule, text.c_str()));
    EXPECT_EQ(KX_plural_form_calculator_evaluate(&rule, 3), 1u);
}

// A null calculator, a default-constructed one with no expression and a null node all evaluate to
// 0, and make refuses a null text.
TEST(PluralRule, NoRuleMeansFormZero) {
    EXPECT_EQ(KX_plural_form_calculator_evaluate(nullptr, 5), 0u);
    KX_plural_form_calculator empty;
    EXPECT_EQ(KX_plural_form_calculator_evaluate(&empty, 5), 0u);
    EXPECT_FALSE(KX_plural_form_calculator_make(&empty, nullptr));
    EXPECT_EQ(KX_plural_form_node_evaluate(nullptr, 5), 0);
}

// Each call advances by one token. Two-character operators such as "==", ">=" and "!=" must be
// read as one token, not as '=' or '>' followed by another. After the last ')' one more call still
// succeeds and reports END.
TEST(PluralScanner, ReadsEveryToken) {
    KX_plural_form_scanner scanner;
    scanner.text = "nplurals plural n 12 == = > >= < <= % != && || ? : ; ( )";
    const std::vector<KX_plural_form_token> expected = {
        KX_PLURAL_TOKEN_NPLURALS,  KX_PLURAL_TOKEN_PLURAL,        KX_PLURAL_TOKEN_VARIABLE,
        KX_PLURAL_TOKEN_NUMBER,    KX_PLURAL_TOKEN_EQUAL,         KX_PLURAL_TOKEN_ASSIGN,
        KX_PLURAL_TOKEN_GREATER,   KX_PLURAL_TOKEN_GREATER_EQUAL, KX_PLURAL_TOKEN_LESS,
        KX_PLURAL_TOKEN_LESS_EQUAL, KX_PLURAL_TOKEN_REMAINDER,    KX_PLURAL_TOKEN_NOT_EQUAL,
        KX_PLURAL_TOKEN_AND,       KX_PLURAL_TOKEN_OR,            KX_PLURAL_TOKEN_CONDITION,
        KX_PLURAL_TOKEN_ELSE,      KX_PLURAL_TOKEN_END_OF_STATEMENT, KX_PLURAL_TOKEN_OPEN,
        KX_PLURAL_TOKEN_CLOSE,     KX_PLURAL_TOKEN_END,
    };
    for (KX_plural_form_token token : expected) {
        ASSERT_TRUE(KX_plural_form_scanner_next_token(&scanner));
        EXPECT_EQ(scanner.token, token);
        if (token == KX_PLURAL_TOKEN_NUMBER) {
            EXPECT_EQ(scanner.value, 12u);
        }
    }
}

// Each text starts with something the language lacks: a lone '!', '&' or '|', a name other than n,
// a '#' or '-', or a tab, which is not a separator. In each case the call returns false and the
// token is set to ERROR.
TEST(PluralScanner, ReportsErrorTokens) {
    for (const char* text : {"!", "&", "|", "x1", "#", "-", "\t"}) {
        KX_plural_form_scanner scanner;
        scanner.text = text;
        EXPECT_FALSE(KX_plural_form_scanner_next_token(&scanner)) << text;
        EXPECT_EQ(scanner.token, KX_PLURAL_TOKEN_ERROR) << text;
    }
}

}  // namespace
