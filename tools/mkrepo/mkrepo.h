// mkrepo: builds an update repository (the tree an HTTP or FTP server, or the local-directory back
// end, serves) from a small description file. The same description and keys always give the same
// bytes.
//
// Description format
// ------------------
// One statement per line; words are separated by blanks; "#" starts a comment; a word may hold
// blanks inside double quotes (destination="%INSTALL_DIR%/my dir;OS=ALL"). Options are written
// key=value. Paths of files that mkrepo writes are relative to the repository root (a leading "/"
// is allowed) and may not climb out of it ("..") ; `from=` paths are relative to the description's
// folder and may not climb out of it either.
//
// Settings (before the first platform or upd block):
//   master PATH | master none     master index (default /idx/master.idx); it lists every index and
//                                 info file with its SHA-256 and ends with its digest line
//   product PATH [servers=LIST] [productinfo=PATH] [updateroot=PATH]
//                                 a product file (text, "KEY = value" lines, digest line)
//   root PATH                     product root below which the module files lie (default /)
//   index-digest sha256|md5|old   digest line of master index and product files (default sha256;
//                                 old: the older "<32 hex digits>" line)
//   info-digest sha256|md5|both   digest line of info files (default sha256; both: an older MD5
//                                 line followed by a SHA-256 CHECKSUM line)
//   file-digests both|sha256|md5  CHECKSUM children of FILE and DELTA (default both, SHA-256 first)
//   xvdf yes|no                   also write the "x" info files of engine kind 2 (default no)
//   sign-info yes|no              sign info files with the release key (default no): each
//                                 "</MODULE>" is followed by a comment "<!--FRAME-->" that holds a
//                                 text-form signature frame over the module's text from "<MODULE",
//                                 and the file ends with one over everything before it
//
// Blocks:
//   platform NAME... | platform all
//                                 the modules that follow go into the info files of these
//                                 platforms (the names of the bundle tool's platform table);
//                                 several blocks may name the same platform
//   upd NAME.upd                  the modules that follow go into the included info file NAME
//                                 (written next to the platform info files, as NAME.info.gz/.lz)
//
// Inside a block:
//   module NAME [source=DIR] [destination=TEXT] [version=V] [depend=LIST] [os=FILTER]
//                                 source defaults to /NAME in lower case, destination to
//                                 "%INSTALL_DIR%;OS=ALL", os (the FILE default) to ALL
//   include NAME.upd              an INCLUDE child of the module; NAME must be an upd block
//   file NAME [kind=data|elf|pe] [size=N] [seed=N] [fill=text|random] [from=PATH] [os=FILTER]
//        [version=V] [ext=.gz|.lz] [sign=yes|no] [key=release|second]
//                                 one FILE of the module. Its content is generated from seed and
//                                 size (fill text compresses, random does not; size defaults to
//                                 4096, seed to the file's number in the description, counting
//                                 from 1), or read from `from` and used as it is. elf and pe
//                                 contents start with the headers of such programs and are
//                                 signed (sign=no leaves them unsigned; sign=yes signs any kind).
//                                 A version is written into generated content as a
//                                 build-information block. The file is stored compressed as
//                                 NAME.gz and NAME.lz below root/source; `ext` adds an EXT child
//                                 and makes every info file describe that form.
//   delta [name=NAME] [seed=N] [size=N] [every=K] [version=V] [from=PATH]
//                                 a DELTA of the last file: a patch from an older version to the
//                                 file. The older version is generated like the file, from the
//                                 delta's seed and size (default: the file's), except that every
//                                 K-th 4096-byte block differs (default 4); or read from `from`.
//                                 It is signed like the file. The patch is stored uncompressed
//                                 as NAME (default: the file's NAME + ".N.delta", N counting from 1)
//   element NAME VALUE            adds <NAME value="VALUE"/> to the last file, or to the module
//                                 when no file followed it yet (PRETEST, COPYONCE, GROUP, ...);
//                                 the value is written as it is and never names a file mkrepo
//                                 writes
//
// What is written (for the platform table's info path P, e.g. /idx/skarpel-win32-int.info.gz):
//   P and P with ".info.lz" in place of ".info.gz"; each holds the same XML (root UPDATE, one
//   MODULE per line start, digest line as the root's last child) but describes the files in its
//   own compression (ZIPSIZE and ZIP digests), unless a file has `ext`. Included info files alike.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Private key PEM files that sign program files: the release key signs entries with key id 'P',
// the second key those with 'D' (key=second). Either may be empty when no file needs it.
struct MkrepoKeys {
    std::string release_key_pem;
    std::string second_key_pem;
};

// Builds the repository described by the file `description_path` into `output_dir`. The tree is
// made in a temporary folder beside `output_dir` and renamed into place at the end, so a failure
// leaves an earlier repository there untouched. An existing `output_dir` is replaced only when it
// is empty or an earlier mkrepo output. False with a message on any failure.
bool MkrepoBuild(const std::filesystem::path& description_path,
                 const std::filesystem::path& output_dir, const MkrepoKeys& keys,
                 std::string* error);

// The same with the description given as text; `from=` paths are relative to `base_dir`.
bool MkrepoBuildFromText(std::string_view description, const std::filesystem::path& base_dir,
                         const std::filesystem::path& output_dir, const MkrepoKeys& keys,
                         std::string* error);

// Server-relative path of a platform's info file (".info.gz" form), e.g.
// "/idx/skarpel-linux_glibc22-int.info.gz"; empty for a name that is not in the platform table.
std::string MkrepoPlatformInfoPath(std::string_view platform);
