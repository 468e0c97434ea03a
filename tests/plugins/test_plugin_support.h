// What the test plug-ins share: where the loaded library lies, a trace of the commands it got,
// and the commands it is told to fail.
//
// Next to the library file "<name>.so" the plug-in
//   - creates "<name>.loaded" when it is loaded (its constructor ran),
//   - appends one line per command to "<name>.trace",
//   - reads "<name>.fail": lines "<command> <error>" make that command answer <error>.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace test_plugin {

// The path of the library that holds this code, without its ".so".
inline std::string library_stem() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&library_stem), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string path = info.dli_fname;
    const auto dot = path.rfind(".so");
    return dot == std::string::npos ? path : path.substr(0, dot);
}

inline void trace(const std::string& line) {
    std::ofstream(library_stem() + ".trace", std::ios::app) << line << '\n';
}

inline void mark_loaded() { std::ofstream(library_stem() + ".loaded") << "loaded\n"; }

// The error the plug-in is told to answer `command` with, 0 when none.
inline int failure_for(uint32_t command) {
    std::ifstream in(library_stem() + ".fail");
    uint32_t listed = 0;
    int error = 0;
    while (in >> listed >> error) {
        if (listed == command) return error;
    }
    return 0;
}

inline std::string version_text(const int32_t (&part)[4]) {
    std::ostringstream text;
    text << part[0] << '.' << part[1] << '.' << part[2] << '.' << part[3];
    return text.str();
}

}  // namespace test_plugin
