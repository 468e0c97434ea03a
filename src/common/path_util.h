// Path and URL texts: separators, path pieces, joining, and the server part of URLs.
//
// A separator is one character chosen by the caller, in practice "/" or "\\". Converting a
// text's separators to "/" turns every "\\" into "/", converting to "\\" turns every "/" into
// "\\"; any other separator converts nothing. Functions that change a text take a pointer to it;
// they return 0, 556 for a null pointer and 557 when memory runs out.
#pragma once

#include "base/kx_string.h"

// With `ensure`, puts the separator in front of a non-empty text unless it already begins with
// it; without, removes one leading separator. An empty text is left alone.
int PathCheckLeftSep(KX_string* text, char separator, bool ensure);
// The same at the end of the text.
int PathCheckRightSep(KX_string* text, char separator, bool ensure);
// Converts the text's separators (see above).
int UpdcomPathUtilsReplaceToSep(KX_string* text, char separator);

// The parent: unless the text is empty or the separator alone, removes one trailing separator and
// cuts the text at its last separator. No separator, or only a leading one: the empty text.
int PathRemoveLast(KX_string* text, char separator);
// The last component of `path` (one trailing separator ignored) into *out; empty for an empty
// path or the separator alone.
int PathGetLast(KX_string* out, const KX_string& path, char separator);
// Converts the text's separators, then keeps what follows the last separator.
int UpdcomUtilsPathGetLast(KX_string* text, char separator);
// Cuts the text at its last "." wherever it stands; no dot, no change.
int PathRemoveExt(KX_string* text);
// True when `text` ends with `suffix` (exact case); false for an empty text or suffix.
bool PathCheckExt(const KX_string& text, const char* suffix);

// Joins `name` to the path in *text with "/" (see the implementation for the exact rules): both
// non-empty: "text/name" with separators converted to "/" and no trailing "/"; an empty text
// becomes the name; an empty name changes nothing.
int UpdcomUtilsCreatePath(KX_string* text, const KX_string& name);
int UpdcomUtilsCreatePathCstr(KX_string* text, const char* name);

// Builds a path from a base, up to three parts and a tail. Parts 1 and 2 that are exactly ".\\",
// "./" or "." are skipped once something was placed; part 3 never is. Every piece gets its
// separators converted, exactly one separator between it and what came before, and no trailing
// separator; the tail is appended as it is. When every piece is empty *out keeps its value.
int PathMerge(KX_string* out, const KX_string& base, const KX_string& part1, const KX_string& part2,
              const KX_string& part3, const KX_string& tail, char separator);
// PathMerge with "/" as separator.
int PathMergeSmart(KX_string* out, const KX_string& base, const KX_string& part1,
                   const KX_string& part2, const KX_string& part3, const KX_string& tail);

// ---------------------------------------------------------------------------------------------
// Servers in URLs.

// Reduces a URL that begins with "https://", "http://" or "ftp://" (exact case) to its host and
// hands out its port (PathExtractServer). Without a scheme the text stays as it is and
// *has_scheme becomes false; with one, *has_scheme is not touched. Either out pointer may be null.
int PathExtractServerSmart(KX_string* url, bool* has_scheme, int* port);
// Drops `skip` leading characters, cuts the path, unwraps a bracketed IPv6 literal and cuts a
// valid port (0 to 65535) off into *port (which may be null). An invalid port stays in the text
// and nothing is handed out.
int PathExtractServer(KX_string* url, unsigned skip, int* port);
// Writes a scheme given in any case ("HTTP://", "Ftp://", ...) in lower case; the rest of the
// text is not changed.
int PathMakeServerLowerSmart(KX_string* url);
// Cuts the text at the last occurrence of ch unless that is its first character (used with "%"
// to drop an IPv6 zone index).
int ServerRemoveLast(KX_string* text, char ch);
// Hexadecimal digits and ":" only (also the empty text): *is_ipv6 = true; decimal digits and "."
// only: false; 0 in both cases. Anything else: 556 and the flag untouched.
int AddressTypeCheck(const KX_string& text, bool* is_ipv6);

// ---------------------------------------------------------------------------------------------
// Containment of paths that come from outside (index files, servers).

// True when `relative`, joined to a directory, stays inside it: it is not absolute, and no ".."
// component climbs above the directory once "." and ".." are resolved lexically. Both separators
// count.
bool UpdcomPathStaysInside(const KX_string& relative);
// The same for a path that the update servers give relative to a directory and that is joined to
// it (as PathMergeSmart does): leading separators only mark it as relative and are dropped first.
bool UpdcomServerPathStaysInside(const KX_string& path);
