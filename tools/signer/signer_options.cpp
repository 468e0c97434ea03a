/*
 * Turns the signer's argv into SignerOptions: a command word first, then options and one file name
 * in any order. apply_option fills the struct one option at a time. The mode-specific rules are
 * checked only after every argument is read, because --entry and --key may appear anywhere. Each
 * error returns false through fail with a single message and may leave options partly filled.
 */
#include "signer_options.h"

#include <charconv>
#include <string_view>

namespace {

bool fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
}

bool parse_padding(std::string_view text, uint32_t* value) {
    // from_chars must consume the whole text, so empty text, a sign, trailing characters or a
    // value beyond uint32_t all fail; "16" gives 16, "16k" fails.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parse_entry(std::string_view text, SignerEntryOption* entry) {
    // ID:PATH, the id being one character; the path may itself hold colons.
    if (text.size() < 3 || text[1] != ':') return false;
    entry->key_id = text[0];
    entry->key_path = std::string(text.substr(2));
    return true;
}

bool apply_option(std::string_view name, std::string_view value, SignerOptions* options,
                  std::string* error) {
    if (name == "--form") {
        if (value != "B" && value != "T") return fail(error, "--form must be B or T");
        // value has exactly one character here, so value[0] is 'B' or 'T'.
        options->form = value[0];
    } else if (name == "--leading-padding") {
        if (!parse_padding(value, &options->leading_padding)) {
            return fail(error, "--leading-padding needs a number");
        }
    } else if (name == "--trailing-padding") {
        // A local is parsed first so the optional is set only by a valid number; left unset, it
        // stays distinguishable from an explicit 0.
        uint32_t padding = 0;
        if (!parse_padding(value, &padding)) return fail(error, "--trailing-padding needs a number");
        options->trailing_padding = padding;
    } else if (name == "--entry") {
        SignerEntryOption entry;
        if (!parse_entry(value, &entry)) return fail(error, "--entry needs ID:KEY.pem");
        // Entries accumulate in command-line order, while repeated scalar options simply overwrite
        // the earlier value.
        options->entries.push_back(entry);
    } else if (name == "--key") {
        options->key_path = std::string(value);
    } else {
        return fail(error, "unknown option " + std::string(name));
    }
    return true;
}

}  // namespace

bool ParseSignerOptions(int argc, char** argv, SignerOptions* options, std::string* error) {
    if (argc < 2) return fail(error, "no command");
    const std::string_view command = argv[1];
    if (command == "frame") {
        options->mode = SignerOptions::Mode::frame;
    } else if (command == "trailer") {
        options->mode = SignerOptions::Mode::trailer;
    } else {
        return fail(error, "unknown command " + std::string(command));
    }

    std::vector<std::string_view> files;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Anything not starting with "--", including "-x", counts as a file name.
        if (!arg.starts_with("--")) {
            files.push_back(arg);
            continue;
        }
        const std::size_t equals = arg.find('=');
        std::string_view value;
        std::string_view name = arg;
        if (equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return fail(error, std::string(arg) + " needs a value");
        }
        if (!apply_option(name, value, options, error)) return false;
    }
    // Both zero file names and several file names are refused.
    if (files.size() != 1) return fail(error, "name exactly one file to sign");
    options->file = std::string(files.front());

    if (options->mode == SignerOptions::Mode::frame) {
        if (options->entries.empty()) return fail(error, "a frame needs at least one --entry");
        if (!options->key_path.empty()) return fail(error, "--key belongs to the trailer command");
    } else {
        if (options->key_path.empty()) return fail(error, "the trailer command needs --key");
        if (!options->entries.empty()) return fail(error, "--entry belongs to the frame command");
    }
    return true;
}

const char* SignerUsage() {
    return "usage:\n"
           "  skarpel_signer frame [--form=B|T] [--leading-padding=N] [--trailing-padding=N]\n"
           "                 --entry=ID:KEY.pem [--entry=ID:KEY.pem ...] FILE\n"
           "      appends a signature frame; ID is P (release key) or D (second key); without\n"
           "      --trailing-padding the file size is padded to a multiple of 16\n"
           "  skarpel_signer trailer [--form=B|T] --key=KEY.pem FILE\n"
           "      appends an older trailer, signed with the second key's private key\n";
}
