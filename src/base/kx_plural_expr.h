// Plural rules of message catalogs: the value of a catalog's "Plural-Forms:" header line.
//
// A rule reads "nplurals=N; plural=EXPRESSION;" and picks, for a count n, which of the N
// translated forms to use. The expression language is a small subset of C over the variable n:
// numbers, n, parentheses, % (once per level), the comparisons, == and !=, chains of && and ||,
// and ?:. There is no unary minus, no + - * / and no logical not; only spaces separate tokens.
//
// Loosest binding first (a level without a loop takes its operator once, so "n % 10 % 3" and
// "a == b == c" are syntax errors):
//   conditional := or [ "?" conditional ":" conditional ]
//   or          := and [ "||" or ]
//   and         := equality [ "&&" and ]
//   equality    := relation [ ("==" | "!=") relation ]
//   relation    := remainder [ (">" | ">=" | "<" | "<=") remainder ]
//   remainder   := primary [ "%" primary ]
//   primary     := number | "n" | "(" conditional ")"
//
// Evaluation is 32-bit: comparisons are signed; '%' takes both sides as unsigned and gives 0 for a
// zero right side; && || and ?: evaluate only what they need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Token codes of the scanner.
enum KX_plural_form_token : int {
    KX_PLURAL_TOKEN_ERROR = 0,
    KX_PLURAL_TOKEN_END = 1,
    KX_PLURAL_TOKEN_NUMBER = 2,
    KX_PLURAL_TOKEN_VARIABLE = 3,   // n
    KX_PLURAL_TOKEN_PLURAL = 4,     // plural
    KX_PLURAL_TOKEN_NPLURALS = 5,   // nplurals
    KX_PLURAL_TOKEN_EQUAL = 6,      // ==
    KX_PLURAL_TOKEN_ASSIGN = 7,     // =
    KX_PLURAL_TOKEN_GREATER = 8,    // >
    KX_PLURAL_TOKEN_GREATER_EQUAL = 9,
    KX_PLURAL_TOKEN_LESS = 10,
    KX_PLURAL_TOKEN_LESS_EQUAL = 11,
    KX_PLURAL_TOKEN_REMAINDER = 12,  // %
    KX_PLURAL_TOKEN_NOT_EQUAL = 13,
    KX_PLURAL_TOKEN_AND = 14,
    KX_PLURAL_TOKEN_OR = 15,
    KX_PLURAL_TOKEN_CONDITION = 16,  // ?
    KX_PLURAL_TOKEN_ELSE = 17,       // :
    KX_PLURAL_TOKEN_END_OF_STATEMENT = 18,  // ;
    KX_PLURAL_TOKEN_OPEN = 19,
    KX_PLURAL_TOKEN_CLOSE = 20,
};

// Reads tokens from a rule text. `token` and `value` describe the token read last.
struct KX_plural_form_scanner {
    std::string_view text;
    std::size_t position = 0;
    KX_plural_form_token token = KX_PLURAL_TOKEN_END;
    uint32_t value = 0;  // for KX_PLURAL_TOKEN_NUMBER
};

// One node of an expression tree. `token` says what the node does: a number, the variable, or the
// operator token (KX_PLURAL_TOKEN_CONDITION for ?:, with the choice in operands[0]).
struct KX_plural_form_node {
    KX_plural_form_token token = KX_PLURAL_TOKEN_NUMBER;
    uint32_t value = 0;
    std::unique_ptr<KX_plural_form_node> operands[3];
};

// A parsed rule. Without an expression every count uses form 0.
struct KX_plural_form_calculator {
    uint32_t nplurals = 0;
    std::unique_ptr<KX_plural_form_node> expression;
};

// Parsing recurses once per ?:, twice more per parenthesis and once per && or || of a chain; a rule
// that needs more than this many nested steps is rejected, so that a hostile catalog cannot exhaust
// the stack. Real rules need a few dozen at most.
inline constexpr int KX_PLURAL_FORM_MAX_DEPTH = 200;

// Scans and parses `text` into `rule`. True when the text is a valid rule; otherwise the rule is
// left without an expression.
bool KX_plural_form_calculator_make(KX_plural_form_calculator* rule, const char* text);

// Parses the statement "nplurals = number ; plural = expression ;" followed only by the end of the
// text from the scanner's position. True when valid; the rule is set only then.
bool KX_plural_form_parse(KX_plural_form_calculator* rule, KX_plural_form_scanner* scanner);

// Reads the next token into the scanner. False for an error token (an unknown word or character, a
// lone '!', '&' or '|', or a number above 32 bits).
bool KX_plural_form_scanner_next_token(KX_plural_form_scanner* scanner);

// The value of a tree for n (0 for a null node).
int32_t KX_plural_form_node_evaluate(const KX_plural_form_node* node, int32_t n);

// The form index for n: the expression's value when it names one of the rule's forms
// (0 <= value < nplurals), else 0; 0 also without a rule.
uint32_t KX_plural_form_calculator_evaluate(const KX_plural_form_calculator* rule, int32_t n);
