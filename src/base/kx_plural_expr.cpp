/*
 * Parses a plural rule of the form "nplurals=N; plural=EXPR;" into a tree of KX_plural_form_node
 * and evaluates that tree for a count n. The scanner turns the text into one token at a time with
 * its number value; Parser pulls tokens from it by recursive descent, conditional over ||, over
 * &&, over ==/!=, over the relations, over %, over primary; each node owns its operands through
 * unique_ptr. KX_plural_form_calculator_make clears the rule before parsing and the rule gets an
 * expression only when the whole text parses. Evaluation works in 32-bit integers, and the
 * calculator turns any result outside 0 to nplurals-1 into form 0.
 */
#include "base/kx_plural_expr.h"

#include <initializer_list>
#include <limits>
#include <new>
#include <utility>

#include "base/kx_no_memory.h"

namespace {

// Plain ASCII ranges, so the scanner's result does not depend on the C locale.
bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

using NodePtr = std::unique_ptr<KX_plural_form_node>;

// For a variable leaf the value is unused; evaluation returns n instead.
NodePtr make_leaf(KX_plural_form_token token, uint32_t value) {
    auto node = std::make_unique<KX_plural_form_node>();
    node->token = token;
    node->value = value;
    return node;
}

// The third operand is set only for the conditional node.
NodePtr make_operator(KX_plural_form_token token, NodePtr a, NodePtr b, NodePtr c = nullptr) {
    auto node = std::make_unique<KX_plural_form_node>();
    node->token = token;
    node->operands[0] = std::move(a);
    node->operands[1] = std::move(b);
    node->operands[2] = std::move(c);
    return node;
}

// Recursive-descent parser over the scanner. The scanner always holds the next unread token;
// every function returns null on a syntax error.
class Parser {
public:
    explicit Parser(KX_plural_form_scanner* scanner) : scanner_(scanner) {}

    // Fails when the scanner produces an error token, so an unknown character or name aborts the
    // parse at once.
    bool advance() { return KX_plural_form_scanner_next_token(scanner_); }
    KX_plural_form_token current() const { return scanner_->token; }
    uint32_t value() const { return scanner_->value; }

    // Consumes the current token when it is `token`.
    bool expect(KX_plural_form_token token) { return current() == token && advance(); }

    // "a ? b : c ? d : e" parses as a ? b : (c ? d : e), because the false branch is itself a full
    // conditional.
    NodePtr conditional() {
        DepthGuard guard(this);
        if (!guard.ok()) return nullptr;
        NodePtr choice = or_expression();
        if (!choice || current() != KX_PLURAL_TOKEN_CONDITION) return choice;
        if (!advance()) return nullptr;
        NodePtr when_true = conditional();
        if (!when_true || !expect(KX_PLURAL_TOKEN_ELSE)) return nullptr;
        NodePtr when_false = conditional();
        if (!when_false) return nullptr;
        return make_operator(KX_PLURAL_TOKEN_CONDITION, std::move(choice), std::move(when_true),
                             std::move(when_false));
    }

private:
    // Counts the nesting of the recursive rules; too deep a nesting is a syntax error.
    class DepthGuard {
    public:
        // The depth rises on entry and falls on every return path through the destructor; ok is
        // checked after the increment.
        explicit DepthGuard(Parser* parser) : parser_(parser) { ++parser_->depth_; }
        ~DepthGuard() { --parser_->depth_; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        // Only conditional and chain hold a guard, so each pair of parentheses counts three
        // levels: conditional, || and &&.
        bool ok() const { return parser_->depth_ <= KX_PLURAL_FORM_MAX_DEPTH; }

    private:
        Parser* parser_;
    };

    // "a OP chain" for the right-recursive && and || levels.
    template <typename Operand, typename Self>
    NodePtr chain(KX_plural_form_token op, Operand operand, Self self) {
        DepthGuard guard(this);
        if (!guard.ok()) return nullptr;
        NodePtr left = (this->*operand)();
        if (!left || current() != op) return left;
        if (!advance()) return nullptr;
        NodePtr right = (this->*self)();
        if (!right) return nullptr;
        return make_operator(op, std::move(left), std::move(right));
    }

    NodePtr or_expression() {
        return chain(KX_PLURAL_TOKEN_OR, &Parser::and_expression, &Parser::or_expression);
    }
    NodePtr and_expression() {
        return chain(KX_PLURAL_TOKEN_AND, &Parser::equality, &Parser::and_expression);
    }

    // "a [OP b]" with OP one of `ops`, taken at most once.
    template <typename Operand>
    NodePtr single(std::initializer_list<KX_plural_form_token> ops, Operand operand) {
        // At most one operator is taken per level: in "n % 10 % 3" the second % stays unread and
        // the whole rule fails at the expected ';', so such chains need parentheses.
        NodePtr left = (this->*operand)();
        if (!left) return nullptr;
        for (KX_plural_form_token op : ops) {
            if (current() != op) continue;
            if (!advance()) return nullptr;
            NodePtr right = (this->*operand)();
            if (!right) return nullptr;
            return make_operator(op, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr equality() {
        return single({KX_PLURAL_TOKEN_EQUAL, KX_PLURAL_TOKEN_NOT_EQUAL}, &Parser::relation);
    }
    NodePtr relation() {
        return single({KX_PLURAL_TOKEN_GREATER, KX_PLURAL_TOKEN_GREATER_EQUAL,
                       KX_PLURAL_TOKEN_LESS, KX_PLURAL_TOKEN_LESS_EQUAL},
                      &Parser::remainder);
    }
    NodePtr remainder() { return single({KX_PLURAL_TOKEN_REMAINDER}, &Parser::primary); }

    // Any other token, such as ')' or the end of the text, cannot start an operand and fails the
    // parse.
    NodePtr primary() {
        switch (current()) {
        case KX_PLURAL_TOKEN_NUMBER:
        case KX_PLURAL_TOKEN_VARIABLE: {
            // The leaf is built before advancing because advance resets the scanner's value to 0.
            NodePtr leaf = make_leaf(current(), value());
            return advance() ? std::move(leaf) : nullptr;
        }
        case KX_PLURAL_TOKEN_OPEN: {
            if (!advance()) return nullptr;
            NodePtr inner = conditional();
            if (!inner || !expect(KX_PLURAL_TOKEN_CLOSE)) return nullptr;
            return inner;
        }
        default:
            return nullptr;
        }
    }

    KX_plural_form_scanner* scanner_;
    int depth_ = 0;
};

// Any non-zero value counts as true.
bool evaluates_true(const NodePtr& node, int32_t n) {
    return KX_plural_form_node_evaluate(node.get(), n) != 0;
}

}  // namespace

bool KX_plural_form_scanner_next_token(KX_plural_form_scanner* scanner) {
    if (scanner == nullptr) return false;
    const std::string_view text = scanner->text;
    std::size_t& pos = scanner->position;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    scanner->value = 0;
    // At the end of the text every further call gives END again and succeeds.
    if (pos >= text.size()) {
        scanner->token = KX_PLURAL_TOKEN_END;
        return true;
    }

    const char ch = text[pos];
    // Past the end the lookahead is '\0', so a final '=' becomes ASSIGN.
    const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    // Sets the token and moves past it; only an error token makes the call return false.
    auto emit = [&](KX_plural_form_token token, std::size_t length) {
        scanner->token = token;
        pos += length;
        return token != KX_PLURAL_TOKEN_ERROR;
    };

    if (is_digit(ch)) {
        uint64_t number = 0;
        while (pos < text.size() && is_digit(text[pos])) {
            // Digits accumulate in 64 bits, so the limit check sees the overflow: "4294967295" is
            // accepted and "4294967296" gives an error token.
            number = number * 10 + static_cast<uint64_t>(text[pos] - '0');
            ++pos;
            if (number > std::numeric_limits<uint32_t>::max()) return emit(KX_PLURAL_TOKEN_ERROR, 0);
        }
        scanner->value = static_cast<uint32_t>(number);
        // The digit loop has already moved past the number, hence length 0.
        return emit(KX_PLURAL_TOKEN_NUMBER, 0);
    }
    if (is_letter(ch)) {
        std::size_t end = pos;
        while (end < text.size() && (is_letter(text[end]) || is_digit(text[end]))) ++end;
        const std::string_view word = text.substr(pos, end - pos);
        const std::size_t length = end - pos;
        // Names are case-sensitive and whole words: "N" or "nplural" give an error token.
        if (word == "n") return emit(KX_PLURAL_TOKEN_VARIABLE, length);
        if (word == "plural") return emit(KX_PLURAL_TOKEN_PLURAL, length);
        if (word == "nplurals") return emit(KX_PLURAL_TOKEN_NPLURALS, length);
        return emit(KX_PLURAL_TOKEN_ERROR, length);
    }
    switch (ch) {
    case '=': return next == '=' ? emit(KX_PLURAL_TOKEN_EQUAL, 2) : emit(KX_PLURAL_TOKEN_ASSIGN, 1);
    case '>':
        return next == '=' ? emit(KX_PLURAL_TOKEN_GREATER_EQUAL, 2)
                           : emit(KX_PLURAL_TOKEN_GREATER, 1);
    case '<':
        return next == '=' ? emit(KX_PLURAL_TOKEN_LESS_EQUAL, 2) : emit(KX_PLURAL_TOKEN_LESS, 1);
    case '!':
        // '!' exists only inside "!="; there is no logical not.
        return next == '=' ? emit(KX_PLURAL_TOKEN_NOT_EQUAL, 2) : emit(KX_PLURAL_TOKEN_ERROR, 1);
    case '&': return next == '&' ? emit(KX_PLURAL_TOKEN_AND, 2) : emit(KX_PLURAL_TOKEN_ERROR, 1);
    case '|': return next == '|' ? emit(KX_PLURAL_TOKEN_OR, 2) : emit(KX_PLURAL_TOKEN_ERROR, 1);
    case '%': return emit(KX_PLURAL_TOKEN_REMAINDER, 1);
    case '?': return emit(KX_PLURAL_TOKEN_CONDITION, 1);
    case ':': return emit(KX_PLURAL_TOKEN_ELSE, 1);
    case ';': return emit(KX_PLURAL_TOKEN_END_OF_STATEMENT, 1);
    case '(': return emit(KX_PLURAL_TOKEN_OPEN, 1);
    case ')': return emit(KX_PLURAL_TOKEN_CLOSE, 1);
    // Arithmetic signs other than %, such as + - * /, and any other character give an error token.
    default: return emit(KX_PLURAL_TOKEN_ERROR, 1);
    }
}

bool KX_plural_form_parse(KX_plural_form_calculator* rule, KX_plural_form_scanner* scanner) {
    if (rule == nullptr || scanner == nullptr) return false;
    return KX_guard_no_memory(false, [&] {
        Parser parser(scanner);
        // The first advance loads the first token; the text must then start with "nplurals =".
        if (!parser.advance() || !parser.expect(KX_PLURAL_TOKEN_NPLURALS) ||
            !parser.expect(KX_PLURAL_TOKEN_ASSIGN) || parser.current() != KX_PLURAL_TOKEN_NUMBER) {
            return false;
        }
        // Read before advance, which resets the value.
        const uint32_t nplurals = parser.value();
        if (!parser.advance() || !parser.expect(KX_PLURAL_TOKEN_END_OF_STATEMENT) ||
            !parser.expect(KX_PLURAL_TOKEN_PLURAL) || !parser.expect(KX_PLURAL_TOKEN_ASSIGN)) {
            return false;
        }
        NodePtr expression = parser.conditional();
        // The rule must end with ';' followed only by spaces.
        if (!expression || !parser.expect(KX_PLURAL_TOKEN_END_OF_STATEMENT) ||
            parser.current() != KX_PLURAL_TOKEN_END) {
            return false;
        }
        // The rule is written only after the whole text has parsed; running out of memory returns
        // false.
        rule->nplurals = nplurals;
        rule->expression = std::move(expression);
        return true;
    });
}

bool KX_plural_form_calculator_make(KX_plural_form_calculator* rule, const char* text) {
    if (rule == nullptr) return false;
    // Cleared first, so a null or invalid text leaves a rule whose evaluation always gives form 0.
    rule->nplurals = 0;
    rule->expression.reset();
    if (text == nullptr) return false;
    KX_plural_form_scanner scanner;
    scanner.text = text;
    return KX_plural_form_parse(rule, &scanner);
}

int32_t KX_plural_form_node_evaluate(const KX_plural_form_node* node, int32_t n) {
    // A null node, and so a missing operand, counts as 0.
    if (node == nullptr) return 0;
    const auto& ops = node->operands;
    auto value_of = [n](const NodePtr& operand) {
        return KX_plural_form_node_evaluate(operand.get(), n);
    };
    switch (node->token) {
    case KX_PLURAL_TOKEN_NUMBER: return static_cast<int32_t>(node->value);
    case KX_PLURAL_TOKEN_VARIABLE: return n;
    // Comparisons are signed, so a negative n compares below every number.
    case KX_PLURAL_TOKEN_EQUAL: return value_of(ops[0]) == value_of(ops[1]) ? 1 : 0;
    case KX_PLURAL_TOKEN_NOT_EQUAL: return value_of(ops[0]) != value_of(ops[1]) ? 1 : 0;
    case KX_PLURAL_TOKEN_GREATER: return value_of(ops[0]) > value_of(ops[1]) ? 1 : 0;
    case KX_PLURAL_TOKEN_GREATER_EQUAL: return value_of(ops[0]) >= value_of(ops[1]) ? 1 : 0;
    case KX_PLURAL_TOKEN_LESS: return value_of(ops[0]) < value_of(ops[1]) ? 1 : 0;
    case KX_PLURAL_TOKEN_LESS_EQUAL: return value_of(ops[0]) <= value_of(ops[1]) ? 1 : 0;
    case KX_PLURAL_TOKEN_REMAINDER: {
        // The remainder works on unsigned values: n = -1 becomes 4294967295 and n % 10 gives 5; a
        // zero divisor gives 0 instead of faulting.
        const auto left = static_cast<uint32_t>(value_of(ops[0]));
        const auto right = static_cast<uint32_t>(value_of(ops[1]));
        return right == 0 ? 0 : static_cast<int32_t>(left % right);
    }
    // Short-circuit: the right operand is evaluated only when needed, and the result is always 0
    // or 1.
    case KX_PLURAL_TOKEN_AND: return evaluates_true(ops[0], n) && evaluates_true(ops[1], n) ? 1 : 0;
    case KX_PLURAL_TOKEN_OR: return evaluates_true(ops[0], n) || evaluates_true(ops[1], n) ? 1 : 0;
    // Only the chosen branch is evaluated.
    case KX_PLURAL_TOKEN_CONDITION: return evaluates_true(ops[0], n) ? value_of(ops[1]) : value_of(ops[2]);
    default: return 0;
    }
}

uint32_t KX_plural_form_calculator_evaluate(const KX_plural_form_calculator* rule, int32_t n) {
    if (rule == nullptr || !rule->expression) return 0;
    const int32_t value = KX_plural_form_node_evaluate(rule->expression.get(), n);
    // Out-of-range results pick form 0: with nplurals=3 a value of 3 or -1 gives 0, and with
    // nplurals=0 every n does.
    if (value < 0 || static_cast<uint32_t>(value) >= rule->nplurals) return 0;
    return static_cast<uint32_t>(value);
}
