/*
 * Parses the description text into a RepoDescription, throwing ParseError on the first bad line.
 * ParseRepoDescription cuts the text into lines and split_words turns each line into words. A
 * Parser then dispatches each statement on its first word. Options collects one statement's
 * key=value words; each handler takes the keys it knows, and finish() rejects whatever is left.
 * The open block's modules collect in modules_ and reach the description only when the next
 * platform or upd statement, or the end of the text, calls flush_block. file_is_current_ decides
 * whether delta and element statements attach to the last file or to the module. Once every line
 * has been read, include names are checked against the upd blocks and the platforms are sorted
 * into platform-table order.
 */
#include "repo_description.h"

#include "repo_paths.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>

namespace {

// Generated contents are made in memory; this keeps a typing error from exhausting it.
constexpr uint64_t kMaxGeneratedSize = uint64_t{256} << 20;

// Thrown anywhere during parsing and caught only in ParseRepoDescription, which prefixes the line
// number when there is one.
struct ParseError {
    std::string text;
};

// Splits a line into words at blanks and tabs; double quotes group blanks into a word and are
// dropped. A "#" outside quotes starts a comment.
std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (const char c : line) {
        // A quote toggles quoting and also marks a word as started, so "" yields an empty word and
        // a"b c"d yields the single word ab cd.
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && c == '#') {
            break;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted) throw ParseError{"unbalanced double quote"};
    if (in_word) words.push_back(std::move(word));
    return words;
}

// The key=value options after the first word(s) of a statement.
class Options {
public:
    // Options start at word `first`, so the statement's keyword and positional words are skipped.
    // A word with no "=" or starting with "=" is an error, while "key=" is accepted with an empty
    // value. A key given twice is refused, because values_ is a map and emplace reports the
    // duplicate.
    Options(const std::vector<std::string>& words, std::size_t first) {
        for (std::size_t i = first; i < words.size(); ++i) {
            const std::size_t eq = words[i].find('=');
            if (eq == std::string::npos || eq == 0) {
                throw ParseError{"expected key=value, got \"" + words[i] + "\""};
            }
            if (!values_.emplace(words[i].substr(0, eq), words[i].substr(eq + 1)).second) {
                throw ParseError{"option \"" + words[i].substr(0, eq) + "\" given twice"};
            }
        }
    }

    // Taking an option removes it, so finish() sees only the keys no handler asked for.
    std::optional<std::string> take(const std::string& key) {
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        std::string value = it->second;
        values_.erase(it);
        return value;
    }

    std::string take_or(const std::string& key, std::string fallback) {
        return take(key).value_or(std::move(fallback));
    }

    // from_chars accepts only unsigned decimal digits. "+5", " 5" and "12k" fail because they
    // leave characters unread, an empty value fails on the empty check, and values above 2^64-1
    // fail with result_out_of_range.
    std::optional<uint64_t> take_number(const std::string& key) {
        const auto text = take(key);
        if (!text) return std::nullopt;
        uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (ec != std::errc() || end != text->data() + text->size() || text->empty()) {
            throw ParseError{key + " is not a number: \"" + *text + "\""};
        }
        return value;
    }

    template <typename Enum>
    std::optional<Enum> take_choice(const std::string& key,
                                    std::initializer_list<std::pair<std::string_view, Enum>> choices) {
        const auto text = take(key);
        if (!text) return std::nullopt;
        return choose(key, *text, choices);
    }

    // Every option must have been taken by the statement.
    void finish() const {
        // values_ is ordered, so the error names the alphabetically first leftover key.
        if (!values_.empty()) throw ParseError{"unknown option \"" + values_.begin()->first + "\""};
    }

    // Matching is exact and case-sensitive. On no match, the message lists every choice in the
    // order given, e.g. xvdf=y gives "xvdf must be yes|no, got "y"".
    template <typename Enum>
    static Enum choose(const std::string& what, const std::string& text,
                       std::initializer_list<std::pair<std::string_view, Enum>> choices) {
        for (const auto& [name, value] : choices) {
            if (text == name) return value;
        }
        std::string allowed;
        for (const auto& choice : choices) allowed += (allowed.empty() ? "" : "|") + std::string(choice.first);
        throw ParseError{what + " must be " + allowed + ", got \"" + text + "\""};
    }

private:
    std::map<std::string, std::string> values_;
};

// The result is relative, with no leading "/". Callers that need a server path prepend it
// themselves, as root and source do.
std::string inside_path(const std::string& what, const std::string& path) {
    const auto normal = NormalizeInsidePath(path);
    if (!normal) throw ParseError{what + " \"" + path + "\" leaves its folder or is empty"};
    return *normal;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only a minimum count is checked; any further words are left for Options or for the statement's
// own check.
void require_words(const std::vector<std::string>& words, std::size_t count, const char* usage) {
    if (words.size() < count) throw ParseError{std::string("usage: ") + usage};
}

class Parser {
public:
    explicit Parser(RepoDescription* description) : description_(description) {}

    // A new module or block ends the file that later statements would otherwise extend.
    void start_line(const std::vector<std::string>& words) {
        // This runs before the statement itself. An element right after a module line therefore
        // attaches to the module, not to the previous module's last file.
        if (words.front() == "module" || words.front() == "platform" || words.front() == "upd") {
            file_is_current_ = false;
        }
    }

    // Block statements are recognised anywhere. Outside a block, include, file, delta and element
    // fail in current_module because modules_ is empty there, and any other word is treated as a
    // setting. Once a block has started, settings are refused.
    void statement(const std::vector<std::string>& words) {
        const std::string& keyword = words.front();
        if (keyword == "platform") return platform(words);
        if (keyword == "upd") return upd(words);
        if (keyword == "module") return module(words);
        if (keyword == "include") return include(words);
        if (keyword == "file") return file(words);
        if (keyword == "delta") return delta(words);
        if (keyword == "element") return element(words);
        if (in_block_) throw ParseError{"\"" + keyword + "\" is not a statement inside a block"};
        setting(words);
    }

    // Includes are checked only here, after every block has been read, so a module may name an upd
    // block that appears later in the text.
    void finish() {
        flush_block();
        std::set<std::string> upd_names;
        for (const InfoSpec& info : description_->includes) upd_names.insert(info.upd_name);
        auto check_includes = [&](const std::vector<ModuleSpec>& modules) {
            for (const ModuleSpec& module : modules) {
                for (const std::string& name : module.includes) {
                    if (!upd_names.contains(name)) {
                        throw ParseError{"module " + module.name + " includes \"" + name +
                                         "\", which no upd block describes"};
                    }
                }
            }
        };
        for (const PlatformSpec& platform_spec : description_->platforms) check_includes(platform_spec.modules);
        for (const InfoSpec& info : description_->includes) check_includes(info.modules);
    }

private:
    void setting(const std::vector<std::string>& words) {
        const std::string& keyword = words.front();
        if (keyword == "product") {
            require_words(words, 2, "product PATH [servers=LIST] [productinfo=PATH] [updateroot=PATH]");
            ProductFileSpec product;
            product.path = inside_path("product path", words[1]);
            Options options(words, 2);
            product.servers = options.take_or("servers", "");
            product.product_info = options.take_or("productinfo", "");
            product.update_root = options.take_or("updateroot", "");
            options.finish();
            description_->products.push_back(std::move(product));
            return;
        }
        static const std::set<std::string> kSettings = {"master", "root", "index-digest", "info-digest",
                                                        "file-digests", "xvdf", "sign-info"};
        if (!kSettings.contains(keyword)) throw ParseError{"unknown statement \"" + keyword + "\""};
        // Every setting except product takes exactly one value; a quoted value counts as one word.
        if (words.size() != 2) throw ParseError{"usage: " + keyword + " VALUE"};
        const std::string& value = words[1];
        if (keyword == "master") {
            // "master none" leaves master empty, so Build writes no master index.
            description_->master = value == "none" ? std::nullopt
                                                   : std::optional(inside_path("master path", value));
        } else if (keyword == "root") {
            // The root is stored with a leading "/", unlike the other inside paths.
            description_->root = value == "/" ? "/" : "/" + inside_path("root", value);
        } else if (keyword == "index-digest") {
            description_->index_digest = Options::choose<IndexDigest>(
                keyword, value,
                {{"sha256", IndexDigest::sha256}, {"md5", IndexDigest::md5}, {"old", IndexDigest::old}});
        } else if (keyword == "info-digest") {
            description_->info_digest = Options::choose<InfoDigest>(
                keyword, value,
                {{"sha256", InfoDigest::sha256}, {"md5", InfoDigest::md5}, {"both", InfoDigest::both}});
        } else if (keyword == "file-digests") {
            description_->file_digests = Options::choose<FileDigests>(
                keyword, value,
                {{"both", FileDigests::both}, {"sha256", FileDigests::sha256}, {"md5", FileDigests::md5}});
        } else if (keyword == "xvdf") {
            description_->xvdf = Options::choose<bool>(keyword, value, {{"yes", true}, {"no", false}});
        } else if (keyword == "sign-info") {
            description_->sign_info = Options::choose<bool>(keyword, value, {{"yes", true}, {"no", false}});
        } else {
            throw ParseError{"unknown statement \"" + keyword + "\""};
        }
    }

    void platform(const std::vector<std::string>& words) {
        require_words(words, 2, "platform NAME... | platform all");
        // The previous block is flushed while platform_names_ still holds its own names, before
        // they are replaced.
        flush_block();
        platform_names_.clear();
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i] == "all") {
                // "all" may be mixed with explicit names; names not in the platform table are
                // refused.
                for (const PlatformRow& row : PlatformTable()) platform_names_.emplace_back(row.name);
            } else if (FindPlatform(words[i]) != nullptr) {
                platform_names_.push_back(words[i]);
            } else {
                throw ParseError{"\"" + words[i] + "\" is not a platform of the platform table"};
            }
        }
        in_block_ = true;
    }

    void upd(const std::vector<std::string>& words) {
        require_words(words, 2, "upd NAME.upd");
        if (words.size() != 2) throw ParseError{"usage: upd NAME.upd"};
        flush_block();
        platform_names_.clear();
        const std::string name = inside_path("upd name", words[1]);
        // The size check refuses a bare ".upd", which would leave an empty stem for the info file
        // name.
        if (!name.ends_with(".upd") || name.size() == 4) {
            throw ParseError{"an upd name must end in \".upd\": \"" + words[1] + "\""};
        }
        // Earlier blocks are already in includes because flush_block ran above, so repeating an
        // upd name is caught.
        for (const InfoSpec& info : description_->includes) {
            if (info.upd_name == name) throw ParseError{"upd block \"" + name + "\" given twice"};
        }
        upd_name_ = name;
        in_block_ = true;
    }

    // Hands the modules of the block that ends to its platforms or its included info file.
    void flush_block() {
        if (!in_block_) return;
        if (!upd_name_.empty()) {
            // An upd block's modules are moved into one InfoSpec; a platform block's modules are
            // copied to each named platform below.
            description_->includes.push_back({upd_name_, std::move(modules_)});
        } else {
            for (const std::string& name : platform_names_) {
                auto& platforms = description_->platforms;
                auto it = std::find_if(platforms.begin(), platforms.end(),
                                       [&](const PlatformSpec& p) { return p.name == name; });
                // A platform gets its PlatformSpec on first use. Later blocks naming the same
                // platform append their modules after the ones it already has.
                if (it == platforms.end()) it = platforms.insert(platforms.end(), PlatformSpec{name, {}});
                it->modules.insert(it->modules.end(), modules_.begin(), modules_.end());
            }
        }
        modules_.clear();
        upd_name_.clear();
        in_block_ = false;
    }

    // modules_ is empty outside any block and before a block's first module statement, which gives
    // the "outside a module" error.
    ModuleSpec& current_module(const char* keyword) {
        if (modules_.empty()) throw ParseError{std::string(keyword) + " outside a module"};
        return modules_.back();
    }

    void module(const std::vector<std::string>& words) {
        if (!in_block_) throw ParseError{"module outside a platform or upd block"};
        require_words(words, 2, "module NAME [source=DIR] [destination=TEXT] [version=V] [depend=LIST] [os=FILTER]");
        ModuleSpec module_spec;
        module_spec.name = words[1];
        if (module_spec.name.find_first_of("<>&\"/") != std::string::npos) {
            throw ParseError{"module name \"" + module_spec.name + "\" holds a reserved character"};
        }
        Options options(words, 2);
        // source defaults to the lower-cased name, e.g. module Core gets "/core".
        module_spec.source = "/" + inside_path("source", options.take_or("source", lower(module_spec.name)));
        module_spec.destination = options.take_or("destination", "%INSTALL_DIR%;OS=ALL");
        module_spec.version = options.take_or("version", "");
        module_spec.depend = options.take_or("depend", "");
        // Remembered as the default os of the files that follow, until the next module statement.
        module_os_ = options.take_or("os", "ALL");
        options.finish();
        modules_.push_back(std::move(module_spec));
    }

    void include(const std::vector<std::string>& words) {
        if (words.size() != 2) throw ParseError{"usage: include NAME.upd"};
        current_module("include").includes.push_back(inside_path("include", words[1]));
    }

    // base carries the defaults: a fresh ContentSpec for a file. Because options live in a map,
    // their order on the line does not matter; the order of the take calls does. Thus sign= always
    // overrides the default that kind= sets, e.g. "kind=elf sign=no" stays unsigned and "kind=data
    // sign=yes" is signed.
    ContentSpec content(Options& options, ContentSpec base) {
        if (auto kind = options.take_choice<ContentKind>(
                "kind", {{"data", ContentKind::data}, {"elf", ContentKind::elf}, {"pe", ContentKind::pe}})) {
            base.kind = *kind;
            base.sign = *kind != ContentKind::data;
        }
        if (auto fill = options.take_choice<ContentFill>(
                "fill", {{"text", ContentFill::text}, {"random", ContentFill::random}})) {
            base.fill = *fill;
        }
        base.seed = options.take_number("seed").value_or(base.seed);
        base.size = options.take_number("size").value_or(base.size);
        // Checked after the default is applied, so the limit holds whether the size came from the
        // line or from base.
        if (base.size > kMaxGeneratedSize) throw ParseError{"size is larger than 256 MiB"};
        if (auto from = options.take("from")) base.from = inside_path("from", *from);
        if (auto version = options.take("version")) base.version = *version;
        if (auto sign = options.take_choice<bool>("sign", {{"yes", true}, {"no", false}})) base.sign = *sign;
        if (auto key = options.take_choice<SigningKeyChoice>(
                "key", {{"release", SigningKeyChoice::release}, {"second", SigningKeyChoice::second}})) {
            base.key = *key;
        }
        return base;
    }

    void file(const std::vector<std::string>& words) {
        ModuleSpec& module_spec = current_module("file");
        require_words(words, 2, "file NAME [kind=..] [size=N] [seed=N] [fill=..] [from=PATH] [os=..] [version=V] [ext=..] [sign=..] [key=..]");
        FileSpec file_spec;
        file_spec.name = inside_path("file name", words[1]);
        Options options(words, 2);
        file_spec.os = options.take_or("os", module_os_);
        if (auto ext = options.take("ext")) {
            file_spec.ext = Options::choose<std::string>("ext", *ext, {{".gz", ".gz"}, {".lz", ".lz"}});
        }
        ContentSpec defaults;
        // The counter advances for every file statement in the whole description, even one that
        // gives its own seed. The third file anywhere therefore defaults to seed 3, whatever block
        // it is in.
        defaults.seed = ++file_counter_;
        file_spec.content = content(options, defaults);
        // The FILE's version is the content's version, so a version written into the content and
        // the one described agree.
        file_spec.version = file_spec.content.version;
        options.finish();
        module_spec.files.push_back(std::move(file_spec));
        file_is_current_ = true;
    }

    void delta(const std::vector<std::string>& words) {
        ModuleSpec& module_spec = current_module("delta");
        // file_is_current_ is cleared by module, platform and upd, so a delta can only extend a
        // file of the current module that no new module or block has cut off.
        if (module_spec.files.empty() || !file_is_current_) throw ParseError{"delta outside a file"};
        FileSpec& file_spec = module_spec.files.back();
        Options options(words, 1);
        DeltaSpec delta_spec;
        // Deltas are numbered per file from 1; e.g. file "bin/tool" with one delta already gets
        // "bin/tool.2.delta".
        const std::string default_name =
            file_spec.name + "." + std::to_string(file_spec.deltas.size() + 1) + ".delta";
        delta_spec.name = inside_path("delta name", options.take_or("name", default_name));
        if (!delta_spec.name.ends_with("delta")) {
            throw ParseError{"a delta name must end in \"delta\": \"" + delta_spec.name + "\""};
        }
        // The older content starts as a copy of the file's content, which keeps kind, fill, seed,
        // size, sign and key. version and from are cleared so that they must be given for the
        // delta itself, and changed_every defaults to 4.
        ContentSpec old_content = file_spec.content;
        old_content.version.clear();
        old_content.changed_every = options.take_number("every").value_or(4);
        // Zero is refused here because every other block would otherwise have no step to count by.
        if (old_content.changed_every == 0) throw ParseError{"every must be at least 1"};
        old_content.from.clear();
        // kind, signing and key follow the file; the rest may differ.
        if (auto seed = options.take_number("seed")) old_content.seed = *seed;
        if (auto size = options.take_number("size")) old_content.size = *size;
        if (old_content.size > kMaxGeneratedSize) throw ParseError{"size is larger than 256 MiB"};
        if (auto from = options.take("from")) old_content.from = inside_path("from", *from);
        if (auto version = options.take("version")) old_content.version = *version;
        options.finish();
        delta_spec.old_content = std::move(old_content);
        file_spec.deltas.push_back(std::move(delta_spec));
    }

    void element(const std::vector<std::string>& words) {
        // The value must be one word; quotes let it hold blanks.
        if (words.size() != 3) throw ParseError{"usage: element NAME VALUE"};
        ModuleSpec& module_spec = current_module("element");
        const std::string& name = words[1];
        // An element name must start with a letter and may hold only ASCII letters, digits, "_"
        // and "-".
        if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos ||
            std::isalpha(static_cast<unsigned char>(name[0])) == 0) {
            throw ParseError{"\"" + name + "\" is not an element name"};
        }
        // file_is_current_ is true only when the current module's last statement added a file, so
        // files.back() exists here.
        auto& target = file_is_current_ ? module_spec.files.back().elements : module_spec.elements;
        target.push_back({name, words[2]});
    }

    // Block state: in_block_, platform_names_, upd_name_ and modules_ describe the open block and
    // are reset by flush_block.
    RepoDescription* description_;
    bool in_block_ = false;
    std::vector<std::string> platform_names_;
    std::string upd_name_;
    std::vector<ModuleSpec> modules_;
    std::string module_os_ = "ALL";
    bool file_is_current_ = false;
    // Counts file statements across the whole description for the default seed; it is never reset
    // between blocks.
    uint64_t file_counter_ = 0;
};

}  // namespace

bool ParseRepoDescription(std::string_view text, RepoDescription* description, std::string* error) {
    *description = RepoDescription{};
    Parser parser(description);
    std::size_t line_number = 0;
    std::size_t start = 0;
    try {
        while (start < text.size()) {
            // The last line is parsed even without a final newline, and a text ending in "\n"
            // yields no extra line.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            ++line_number;
            const std::vector<std::string> words = split_words(text.substr(start, end - start));
            start = end + 1;
            if (words.empty()) continue;
            parser.start_line(words);
            parser.statement(words);
        }
        // Errors from finish() concern the whole description, so they are reported without a line
        // number.
        line_number = 0;
        parser.finish();
    } catch (const ParseError& e) {
        *error = line_number == 0 ? e.text : "line " + std::to_string(line_number) + ": " + e.text;
        return false;
    }
    // Platforms in table order, so that the output does not depend on the order of the blocks.
    auto& platforms = description->platforms;
    // The rank is the platform's index in the table. All names were checked against the table, so
    // the sort gives table order.
    const auto rank = [](const PlatformSpec& p) {
        const auto& table = PlatformTable();
        return std::find_if(table.begin(), table.end(),
                            [&](const PlatformRow& r) { return r.name == p.name; }) - table.begin();
    };
    std::stable_sort(platforms.begin(), platforms.end(),
                     [&](const PlatformSpec& a, const PlatformSpec& b) { return rank(a) < rank(b); });
    return true;
}
