// Running a module's program from a command line, and quoting option values of argument texts.
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "common/path_util.h"
#include "engine/update_session.h"
#include "engine/update_spawn.h"

namespace {

struct ProgramAndArguments {
    std::string program;
    std::string arguments;
};

// A line that starts with a double quote names the program up to the first '" '; otherwise the
// program is the first word.
ProgramAndArguments split_command(std::string_view line) {
    // The line must not be empty, because front() is read unchecked; UpdateExecuteProcess returns
    // before calling this on an empty command line.
    ProgramAndArguments split;
    // "\"/opt/x y/run\" -a b" gives program "/opt/x y/run" and arguments "-a b". Without a closing
    // '" ', the whole line is the program, and every quote in the program is removed.
    if (line.front() == '"') {
        const size_t end = line.find("\" ");
        split.program = line.substr(0, end == std::string_view::npos ? line.size() : end);
        if (end != std::string_view::npos) split.arguments = line.substr(end + 2);
        std::erase(split.program, '"');
    } else {
        // "run -a b" gives "run" and "-a b"; a line without a blank is all program and has no
        // arguments.
        const size_t blank = line.find(' ');
        split.program = line.substr(0, blank);
        if (blank != std::string_view::npos) split.arguments = line.substr(blank + 1);
    }
    return split;
}

// Separators are normalised to '/'. Unless full_path is set, only the last component is kept and
// joined under installDir: "sub/tool" becomes installDir/tool.
std::string program_path(UpdateSession* session, std::string program, bool full_path) {
    KX_string path = KX_string::from(program);
    UpdcomPathUtilsReplaceToSep(&path, '/');
    if (full_path) return path.str();
    KX_string last;
    PathGetLast(&last, path, '/');
    KX_string joined;
    PathMergeSmart(&joined, session->settings.text(&UpdateData::installDir), last, KX_string(),
                   KX_string(), KX_string());
    return joined.str();
}

// Tells the program where every module is installed and where its pretest copy lies.
void export_module_paths(UpdateSession* session) {
    // For a module "core" at "/opt/p" this sets core_MODULE_INSTALL_DIR=/opt/p and
    // core_MODULE_PRETEST_DIR=/opt/p/kxupdate_pretest in this process's environment, replacing
    // earlier values.
    for (const UpdcomStringMapElement& entry : session->settings.module_install_paths().elements) {
        const std::string module = entry.key.str();
        const std::string path = entry.value.str();
        ::setenv((module + "_MODULE_INSTALL_DIR").c_str(), path.c_str(), 1);
        ::setenv((module + "_MODULE_PRETEST_DIR").c_str(), (path + "/kxupdate_pretest").c_str(), 1);
    }
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

int UpdateExecuteProcess(UpdateSession* session, const KX_string& command_line, const char* module,
                         bool full_path) {
    if (session == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Mirror sessions and empty command lines succeed without running anything.
    if (session->mirror || command_line.empty()) return UPDATE_OK;
    return UpdcomGuardNoMemory([&] {
        const ProgramAndArguments split = split_command(command_line.view());
        const std::string program = program_path(session, split.program, full_path);
        // The variables are exported before the existence check, so they are set even when the
        // program is missing.
        export_module_paths(session);
        struct stat info {};
        if (::stat(program.c_str(), &info) != 0) {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 133, {program.c_str()});
            return UPDATE_ERR_EXTERNAL_PROGRAM;
        }
        return UpdateHelperSpawnProcess(session, module, program.c_str(), split.arguments.c_str());
    });
}

namespace {

// Blanks are copied as they are. A word that starts with "--" and holds '=' gets its value quoted,
// so "--dir=/a b" becomes "--dir=\"/a\" b" and "--x=" becomes "--x=\"\"". Other words are copied
// unchanged.
std::string quote_params(std::string_view text) {
    std::string quoted;
    size_t pos = 0;
    while (pos < text.size()) {
        if (is_blank(text[pos])) {
            quoted += text[pos++];
            continue;
        }
        size_t end = pos;
        while (end < text.size() && !is_blank(text[end])) ++end;
        std::string_view item = text.substr(pos, end - pos);
        const size_t equals = item.find('=');
        const bool option = item.starts_with("--") && equals != std::string_view::npos;
        if (option && (equals + 1 == item.size() || item[equals + 1] != '"')) {
            quoted += item.substr(0, equals + 1);
            quoted += '"';
            quoted += item.substr(equals + 1);
            quoted += '"';
        } else if (option) {
            // An already quoted value may hold blanks: it runs to its closing quote.
            const size_t closing = text.find('"', pos + equals + 2);
            // Without a closing quote the option runs to the end of the text.
            end = closing == std::string_view::npos ? text.size() : closing + 1;
            quoted += text.substr(pos, end - pos);
        } else {
            quoted += item;
        }
        pos = end;
    }
    return quoted;
}

}  // namespace

// A null pointer is ignored.
void UpdateHelperQuoteParams(KX_string* arguments) {
    if (arguments == nullptr) return;
    // Without memory the text stays as it was.
    KX_guard_no_memory(false, [&] {
        *arguments = KX_string::from(quote_params(arguments->view()));
        return true;
    });
}
