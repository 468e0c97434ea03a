// The usage text of a parser, built from its own description: a synopsis line, then one entry per
// visible option with its help text in an aligned column, word-wrapped and paged on a terminal.
#pragma once

#include "base/kx_string.h"
#include "options/cmdline_parser.h"

// The left-column label of an option: "  -c, --config=str", "  --log-append", "  --limit=N".
// Empty for an extra usage line.
KX_string CmdLineParser_GetOptionLabel(const CmdLineParser* parser, const CmdLineOption* option);

// CmdLineParser_PrintUsage itself is declared with the parser (cmdline_parser.h).
