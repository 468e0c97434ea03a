// Paths inside the repository and the bundle tool's platform table as far as mkrepo needs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A path that stays inside its base folder: "/"-separated, without a leading "/", without empty,
// "." or ".." components. Null when `path` is empty, holds "..", a backslash or a NUL byte.
// A leading "/" is allowed: server-relative paths are relative to the repository root.
std::optional<std::string> NormalizeInsidePath(std::string_view path);

// Joins server-relative parts the way the engine does: exactly one "/" between parts.
std::string JoinServerPath(std::string_view left, std::string_view right);

struct PlatformRow {
    std::string_view name;
    std::string_view info_path;   // server-relative ".info.gz" path
};

// The platform table, in table order.
const std::vector<PlatformRow>& PlatformTable();
const PlatformRow* FindPlatform(std::string_view name);

// "/idx/skarpel-x.info.gz" -> "/idx/xskarpel-x.info.gz" (the info file of engine kind 2).
std::string XvdfInfoPath(std::string_view info_path);
