// Program arguments and command lines as they may be shown or logged: the values of password
// options and the passwords of credentials inside URLs become "****".
#pragma once

#include <string_view>

#include "base/kx_string.h"

// One argument: "--password=secret" -> "--password=****" (also "proxy-password" and the older
// spellings "share-userpass", "proxy-userpass", with any number of leading dashes, names compared
// without regard to case); any other value is read as a ","-separated list of URLs whose
// passwords are masked.
KX_string UpdcomUtilsMaskArgument(std::string_view argument);

// A whole argument text such as the engine's command line (blank-separated arguments, double
// quotes grouping blanks into one argument): every argument masked as above; blanks and the
// quotes around arguments stay where they were.
KX_string UpdcomUtilsMaskCommandLine(std::string_view line);
