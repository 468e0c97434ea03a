// mkrepo: repositories built from small descriptions are checked with the project's own readers
// (integrity check, signature check, version readers) and with zlib, liblzma and libzstd.
#include "mkrepo/mkrepo.h"

#include "common/digest_file.h"
#include "common/digest_manager.h"
#include "common/file_version.h"
#include "common/integrity_check.h"
#include "signature/signature_check.h"
#include "signature/signing_key.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <pugixml.hpp>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using skarpel::testing::read_file;
using skarpel::testing::TempDirTest;

namespace {

// The release key and a second key. SigningWithoutAKeyIsRefused passes an empty MkrepoKeys
// instead.
MkrepoKeys test_keys() { return {SKARPEL_TEST_RELEASE_KEY, SKARPEL_TEST_SECOND_KEY}; }

std::string gunzip(const std::string& packed) {
    z_stream stream{};
    // Adding 16 to the window size of 15 makes zlib accept only a gzip wrapper, so a raw or
    // zlib-wrapped stream fails here.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    std::string plain;
    std::array<char, 16384> buffer{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int rc = Z_OK;
    // Each pass refills the 16 KiB buffer and appends whatever inflate wrote. The loop stops at
    // the first code other than Z_OK, and that code must be Z_STREAM_END, so input that ends early
    // fails the check below instead of looping.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = buffer.size();
        rc = inflate(&stream, Z_NO_FLUSH);
        plain.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&stream);
    return plain;
}

// The ".lz" form: filter byte, 5 property bytes, 8 size bytes, raw LZMA1 stream over x86 BCJ.
std::string unlz(const std::string& packed) {
    // 14 header bytes: one filter byte, five LZMA1 property bytes and eight size bytes.
    EXPECT_GE(packed.size(), 14u);
    EXPECT_EQ(packed[0], 1) << "filter byte";
    uint64_t size = 0;
    // The size is little-endian at offsets 6 to 13. For example, 10 followed by seven zero bytes
    // (hex) reads as 16.
    for (int i = 0; i < 8; ++i) size |= uint64_t{static_cast<uint8_t>(packed[6 + i])} << (8 * i);
    lzma_filter lzma1{LZMA_FILTER_LZMA1, nullptr};
    EXPECT_EQ(lzma_properties_decode(&lzma1, nullptr,
                                     reinterpret_cast<const uint8_t*>(packed.data() + 1), 5),
              LZMA_OK);
    // The chain is listed in encoding order, with the x86 filter before LZMA1, and
    // LZMA_VLI_UNKNOWN ends it. The raw decoder undoes the filters in reverse.
    std::array<lzma_filter, 3> filters = {{{LZMA_FILTER_X86, nullptr}, lzma1, {LZMA_VLI_UNKNOWN, nullptr}}};
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_decoder(&stream, filters.data()), LZMA_OK);
    // Sixteen spare bytes let a stream that yields more than the header's size be decoded in full,
    // so the size check below reports the difference.
    std::string plain(size + 16, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(packed.data() + 14);
    stream.avail_in = packed.size() - 14;
    stream.next_out = reinterpret_cast<uint8_t*>(plain.data());
    stream.avail_out = plain.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    plain.resize(plain.size() - stream.avail_out);
    lzma_end(&stream);
    // lzma_properties_decode allocated the options. The filter array copied only the pointer, so
    // they are freed once, after the decoder has ended.
    free(lzma1.options);
    EXPECT_EQ(plain.size(), size) << "size in the header";
    return plain;
}

std::string apply_delta(const std::string& reference, const std::string& delta) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    // The older file is set as the prefix, so a delta made against it decodes to the new file. A
    // different reference gives wrong bytes or a decoding error.
    EXPECT_EQ(ZSTD_isError(ZSTD_DCtx_refPrefix(context, reference.data(), reference.size())), 0u);
    // The target is sized from the frame header, so every delta must record its content size. An
    // unknown size fails the next check.
    const unsigned long long size = ZSTD_getFrameContentSize(delta.data(), delta.size());
    EXPECT_NE(size, ZSTD_CONTENTSIZE_UNKNOWN);
    std::string target(static_cast<std::size_t>(size), '\0');
    const std::size_t made = ZSTD_decompressDCtx(context, target.data(), target.size(), delta.data(), delta.size());
    EXPECT_EQ(ZSTD_isError(made), 0u) << ZSTD_getErrorName(made);
    ZSTD_freeDCtx(context);
    return target;
}

// Returns the lower-level digest of the bytes as hex text for the given algorithm. The hex is made
// from the finished digest before the manager is released.
std::string digest_of(const std::string& bytes, int algorithm) {
    UpdcomDigestManager* manager = nullptr;
    EXPECT_EQ(UpdcomDigestManagerInit(&manager, algorithm), 0);
    UpdcomDigestManagerAppend(manager, bytes.data(), bytes.size());
    const unsigned char* digest = nullptr;
    std::size_t length = 0;
    UpdcomDigestManagerFinish(manager, &digest, &length);
    std::string hex = UpdcomDigestToHex(digest, length);
    UpdcomDigestManagerUninit(&manager);
    return hex;
}

// A missing child or attribute reads as an empty string, so a missing value simply fails the
// comparison with the expected text.
std::string value_of(const pugi::xml_node& node, const char* child) {
    return node.child(child).attribute("value").as_string();
}

// Returns the value of the first CHECKSUM child matching both type and algorithm, or an empty
// string when none matches.
std::string checksum_of(const pugi::xml_node& node, const char* type, const char* algorithm) {
    for (const pugi::xml_node& checksum : node.children("CHECKSUM")) {
        if (std::string(checksum.attribute("type").as_string()) == type &&
            std::string(checksum.attribute("algorithm").as_string()) == algorithm) {
            return checksum.attribute("value").as_string();
        }
    }
    return {};
}

// Every file of a tree, by relative path.
std::map<std::string, std::string> tree_files(const fs::path& root) {
    // std::map keeps the relative paths sorted, so two trees compare equal whatever order the
    // directories were walked in. Folders themselves are not recorded, only regular files and
    // their bytes.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
    }
    return files;
}

constexpr const char* kDescription = R"(# a small repository
product /idx/skarpel.idx servers=http://127.0.0.1/,ftp://127.0.0.1/ updateroot=/
platform linux_glibc22 win32
module ENGINE version=1.0.0.2 depend=VDF
file bin/kxscan kind=elf size=20000 version=1.0.0.2
delta version=1.0.0.1
file lib/kxpe.dll kind=pe size=9000 os=WIN32
file doc/readme.txt size=3000 ext=.lz
element COPYONCE true
module VDF version=7.1.0.0
include vdf.upd
upd vdf.upd
module VDF
file vdf1.vdf size=50000 fill=random
)";

class MkrepoTest : public TempDirTest {
protected:
    // Writes the description to desc/<name>.txt and builds into <name> in the temp folder. A
    // failed build is reported, but the path is still returned.
    fs::path build(const std::string& description, const std::string& name = "repo") {
        const std::string path = dir.write("desc/" + name + ".txt", description);
        const fs::path out = dir.path() / name;
        std::string error;
        EXPECT_TRUE(MkrepoBuild(path, out, test_keys(), &error)) << error;
        return out;
    }

    // The unpacked info file next to `packed` (".info.gz" or ".info.lz"), written beside it.
    std::string unpack_info(const fs::path& packed) {
        const std::string bytes = read_file(packed);
        // Anything not ending in ".gz" is read as the ".lz" form. The readers below take file
        // paths, so the XML is written to "<packed>.xml", for example "idx/vdf.info.gz.xml".
        const std::string plain = packed.extension() == ".gz" ? gunzip(bytes) : unlz(bytes);
        std::ofstream(packed.string() + ".xml", std::ios::binary) << plain;
        return packed.string() + ".xml";
    }
};

TEST_F(MkrepoTest, SameDescriptionAndKeysGiveTheSameBytes) {
    const fs::path first = build(kDescription, "one");
    const fs::path second = build(kDescription, "two");
    const auto files = tree_files(first);
    // More than ten files makes sure the comparison covers a real repository, not two empty trees.
    EXPECT_GT(files.size(), 10u);
    EXPECT_EQ(files, tree_files(second));

    // A second build into the same folder replaces the first one with the same bytes.
    build(kDescription, "one");
    // The rebuild into "one" must match the snapshot taken before it.
    EXPECT_EQ(files, tree_files(first));
}

TEST_F(MkrepoTest, DigestLinesPassTheIntegrityCheck) {
    struct Case {
        const char* settings;
        bool xvdf;
    };
    // Three cases: default digest settings, md5 for both the index and the info, and old/both with
    // xvdf. Only the last adds an extra win32 info in .lz form.
    for (const Case& c : {Case{"", false}, Case{"index-digest md5\ninfo-digest md5\n", false},
                          Case{"index-digest old\ninfo-digest both\nxvdf yes\n", true}}) {
        SCOPED_TRACE(c.settings);
        const fs::path out = build(std::string(c.settings) + kDescription);
        for (const char* index : {"idx/master.idx", "idx/skarpel.idx"}) {
            EXPECT_EQ(UpdcomCheckFileIntegrity((out / index).c_str(), UPDCOM_FILE_KIND_INDEX), 0) << index;
        }
        std::vector<std::string> infos = {"idx/skarpel-linux_glibc22-int.info.gz", "idx/skarpel-linux_glibc22-int.info.lz",
                                          "idx/skarpel-win32-int.info.gz", "idx/vdf.info.gz", "idx/vdf.info.lz"};
        if (c.xvdf) infos.push_back("idx/xskarpel-win32-int.info.lz");
        for (const std::string& info : infos) {
            const std::string plain = unpack_info(out / info);
            EXPECT_EQ(UpdcomCheckFileIntegrity(plain.c_str(), UPDCOM_FILE_KIND_INFO), 0) << info;
        }
        // Each case builds into an empty repo folder, so files left by an earlier case cannot
        // satisfy a later one.
        fs::remove_all(out);
    }
}

TEST_F(MkrepoTest, ChangedInfoFileFailsItsDigestLine) {
    const fs::path out = build(kDescription);
    const std::string plain = unpack_info(out / "idx/vdf.info.gz");
    std::string text = read_file(plain);
    // The replacement has the same length, so only the content changes and the XML stays readable.
    // Any failure then comes from the digest line.
    text.replace(text.find("vdf1.vdf"), 8, "vdf2.vdf");
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(UpdcomCheckFileIntegrity(plain.c_str(), UPDCOM_FILE_KIND_INFO), 519);
}

// Every FILE of both info forms: the compressed download has ZIPSIZE bytes and the ZIP digests,
// and unpacks to FILESIZE bytes with the FILE digests.
TEST_F(MkrepoTest, InfoFilesDescribeTheirFilesInTheirOwnForm) {
    const fs::path out = build(kDescription);
    int files_seen = 0;
    for (const char* info : {"idx/skarpel-linux_glibc22-int.info.gz", "idx/skarpel-linux_glibc22-int.info.lz",
                             "idx/vdf.info.gz", "idx/vdf.info.lz"}) {
        SCOPED_TRACE(info);
        // The info's own extension is the default for its files. An EXT element on a file
        // overrides it.
        const std::string default_ext = fs::path(info).extension().string();
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file(unpack_info(out / info).c_str()));
        const pugi::xml_node root = document.document_element();
        EXPECT_STREQ(root.name(), "UPDATE");
        EXPECT_STREQ(root.last_child().name(), "CHECKSUM") << "the digest line is the root's last child";
        for (const pugi::xml_node& module : root.children("MODULE")) {
            for (const pugi::xml_node& file : module.children("FILE")) {
                ++files_seen;
                const std::string ext = file.child("EXT") ? value_of(file, "EXT") : default_ext;
                // SOURCE starts with "/", which substr drops. The VDF module's "/vdf" with file
                // "vdf1.vdf" in a ".gz" info gives out/"vdf/vdf1.vdf.gz".
                const fs::path packed_path = out / (value_of(module, "SOURCE").substr(1) + "/" +
                                                    value_of(file, "NAME") + ext);
                const std::string packed = read_file(packed_path);
                SCOPED_TRACE(packed_path.string());
                EXPECT_EQ(std::to_string(packed.size()), value_of(file, "ZIPSIZE"));
                EXPECT_EQ(digest_of(packed, UPDCOM_DIGEST_SHA256), checksum_of(file, "ZIP", "SHA256"));
                EXPECT_EQ(digest_of(packed, UPDCOM_DIGEST_MD5), checksum_of(file, "ZIP", "MD5"));
                const std::string plain = ext == ".gz" ? gunzip(packed) : unlz(packed);
                EXPECT_EQ(std::to_string(plain.size()), value_of(file, "FILESIZE"));
                EXPECT_EQ(digest_of(plain, UPDCOM_DIGEST_SHA256), checksum_of(file, "FILE", "SHA256"));
                EXPECT_EQ(digest_of(plain, UPDCOM_DIGEST_MD5), checksum_of(file, "FILE", "MD5"));
                EXPECT_FALSE(value_of(file, "OS").empty());
            }
        }
    }
    // The two linux info forms list three files each, and the two vdf forms list one each.
    EXPECT_EQ(files_seen, 2 * 3 + 2 * 1);
}

TEST_F(MkrepoTest, InfoFileLayoutLetsModulesBeCutByText) {
    const fs::path out = build(kDescription);
    const std::string text = read_file(unpack_info(out / "idx/skarpel-linux_glibc22-int.info.gz"));
    std::size_t at = 0;
    int modules = 0;
    while ((at = text.find("<MODULE", at)) != std::string::npos) {
        // A line break before each module lets a reader cut modules out as plain text, as the
        // signed-module test below does.
        EXPECT_EQ(text[at - 1], '\n') << "a MODULE starts its own line";
        ++modules;
        // Steps past the match so the next search finds the following module.
        ++at;
    }
    // The linux info holds both modules. The VDF one refers to vdf.upd through its INCLUDE
    // element.
    EXPECT_EQ(modules, 2);
    EXPECT_NE(text.find("\n<MODULE NAME=\"VDF\">\n  <SOURCE value=\"/vdf\"/>"), std::string::npos);
    // The indentation is checked as part of the layout: two spaces for module children, four for
    // file children.
    EXPECT_NE(text.find("  <VERSION value=\"7.1.0.0\"/>"), std::string::npos);
    EXPECT_NE(text.find("  <INCLUDE value=\"vdf.upd\"/>"), std::string::npos);
    EXPECT_NE(text.find("    <EXT value=\".lz\"/>"), std::string::npos);
    EXPECT_NE(text.find("    <COPYONCE value=\"true\"/>"), std::string::npos);
    const std::string product = read_file(out / "idx/skarpel.idx");
    // The product index is plain text with "KEY = value" lines.
    EXPECT_NE(product.find("\nSERVERS = http://127.0.0.1/,ftp://127.0.0.1/\n"), std::string::npos);
    EXPECT_NE(product.find("\nUPDATEROOT = /\n"), std::string::npos);
}

TEST_F(MkrepoTest, DeltaRebuildsTheFileFromItsOlderVersion) {
    // The shared 30000-byte start keeps a real delta under 200 bytes, far below the size of the
    // new file itself.
    const std::string older = std::string(30000, 'a') + "older tail";
    const std::string newer = std::string(30000, 'a') + "the newer tail of the file";
    dir.write("desc/old.bin", older);
    dir.write("desc/new.bin", newer);
    const fs::path out = build("platform linux_glibc22\nmodule M\nfile f.bin from=new.bin\n"
                               "delta from=old.bin\ndelta name=patches/f.delta from=old.bin\n");
    for (const char* patch_name : {"m/f.bin.1.delta", "m/patches/f.delta"}) {
        const std::string patch = read_file(out / patch_name);
        ASSERT_FALSE(patch.empty()) << patch_name;
        EXPECT_LT(patch.size(), 200u);
        EXPECT_EQ(apply_delta(older, patch), newer);
    }
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(unpack_info(out / "idx/skarpel-linux_glibc22-int.info.gz").c_str()));
    // The first DELTA under the first FILE is the unnamed one. It records the older file's SHA-256
    // and the delta file's own MD5.
    const pugi::xml_node delta = document.document_element().child("MODULE").child("FILE").child("DELTA");
    EXPECT_EQ(value_of(delta, "NAME"), "f.bin.1.delta");
    EXPECT_EQ(checksum_of(delta, "OLDFILE", "SHA256"), digest_of(older, UPDCOM_DIGEST_SHA256));
    EXPECT_EQ(checksum_of(delta, "FILE", "MD5"), digest_of(read_file(out / "m/f.bin.1.delta"), UPDCOM_DIGEST_MD5));
}

TEST_F(MkrepoTest, ProgramFilesAreSignedAndCarryTheirVersion) {
    SigningKey key;
    std::string error;
    ASSERT_TRUE(LoadSigningKeyPem(SKARPEL_TEST_RELEASE_KEY, &key, &error)) << error;
    const fs::path out = build("platform linux_glibc22\nmodule M\n"
                               "file kxscan kind=elf size=5000 version=2.3.4.5\n"
                               "file kx.exe kind=pe size=5000\n"
                               "file plain.bin kind=elf size=5000 sign=no\n");
    struct Case {
        const char* name;
        bool passes;
        uint32_t code;
    };
    // A file marked sign=no has no frame and fails with KXSIGN_NO_FRAME. Both the elf and the pe
    // program pass.
    for (const Case& c : {Case{"kxscan", true, KXSIGN_ACCEPTED_BY_FRAME}, Case{"kx.exe", true, KXSIGN_ACCEPTED_BY_FRAME},
                          Case{"plain.bin", false, KXSIGN_NO_FRAME}}) {
        SCOPED_TRACE(c.name);
        // Program files are stored gzipped as m/<name>.gz, and the check needs the unpacked bytes.
        const std::string plain_path = dir.write(std::string("plain/") + c.name, gunzip(read_file(out / "m" / (std::string(c.name) + ".gz"))));
        uint32_t code = 0;
        EXPECT_EQ(IsKXSignSigned(plain_path.c_str(), &code, 2, key.modulus.data(),
                                 static_cast<uint32_t>(key.modulus.size()), false, nullptr),
                  c.passes);
        EXPECT_EQ(code, c.code);
    }
    const std::string program = dir.write("plain/kxscan", gunzip(read_file(out / "m/kxscan.gz")));
    EXPECT_EQ(read_file(program).substr(0, 4), "\x7f" "ELF");
    // plain/kx.exe was written by the loop above, so this line depends on the loop having run
    // first.
    EXPECT_EQ(read_file(dir.file("plain/kx.exe")).substr(0, 2), "MZ");
    uint64_t version = 0;
    EXPECT_TRUE(UpdcomFileVersionInitFromFile(program.c_str(), &version));
    EXPECT_EQ(version, (uint64_t{2} << 48) | (uint64_t{3} << 32) | (uint64_t{4} << 16) | 5u);
}

// With sign-info, the unpacked info file and every module text cut from it (from "<MODULE" to the
// end of the comment that follows "</MODULE>") pass the signature check, and the file stays
// well-formed XML that passes its digest line.
TEST_F(MkrepoTest, SignedInfoFilesAndModuleTextsPassTheSignatureCheck) {
    SigningKey key;
    std::string error;
    ASSERT_TRUE(LoadSigningKeyPem(SKARPEL_TEST_RELEASE_KEY, &key, &error)) << error;
    // Every check must report KXSIGN_ACCEPTED_BY_FRAME. The pass result is returned so that
    // callers can assert on it.
    const auto check = [&](const std::string& path) {
        uint32_t code = 0;
        const bool passed = IsKXSignSigned(path.c_str(), &code, 2, key.modulus.data(),
                                           static_cast<uint32_t>(key.modulus.size()), false, nullptr);
        EXPECT_EQ(code, KXSIGN_ACCEPTED_BY_FRAME) << path;
        return passed;
    };
    const fs::path out = build("sign-info yes\n" + std::string(kDescription));
    for (const char* info : {"idx/skarpel-linux_glibc22-int.info.gz", "idx/vdf.info.lz"}) {
        SCOPED_TRACE(info);
        const std::string plain = unpack_info(out / info);
        EXPECT_TRUE(check(plain));
        EXPECT_EQ(UpdcomCheckFileIntegrity(plain.c_str(), UPDCOM_FILE_KIND_INFO), 0);
        pugi::xml_document document;
        EXPECT_TRUE(document.load_file(plain.c_str()));
        const std::string text = read_file(plain);
        int modules = 0;
        for (std::size_t at = text.find("<MODULE"); at != std::string::npos; at = text.find("<MODULE", at + 1)) {
            // Starting from the "</MODULE>" after this module, finds the next "<!--" and its
            // closing "-->". Adding 3 keeps the "-->" inside the cut text.
            const std::size_t end = text.find("-->", text.find("<!--", text.find("</MODULE>", at))) + 3;
            // Module files are numbered per info and restart at 1 for the next info, so later ones
            // overwrite earlier ones.
            EXPECT_TRUE(check(dir.write("module" + std::to_string(++modules), text.substr(at, end - at))));
        }
        EXPECT_GT(modules, 0);
    }
}

TEST_F(MkrepoTest, SigningWithoutAKeyIsRefused) {
    const std::string path = dir.write("desc/d.txt", "platform win32\nmodule M\nfile a.exe kind=pe\n");
    std::string error;
    // The description contains a pe program file, which needs a signing key. With none given, the
    // build fails and the error points at --key.
    EXPECT_FALSE(MkrepoBuild(path, dir.path() / "repo", MkrepoKeys{}, &error));
    EXPECT_NE(error.find("--key"), std::string::npos) << error;
    // The refusal happens before the output folder is made.
    EXPECT_FALSE(fs::exists(dir.path() / "repo"));
}

// Descriptions whose paths would leave the repository or the description's folder, and other
// bad statements: refused with the line named, and nothing is written anywhere.
TEST_F(MkrepoTest, HostileOrBadDescriptionsAreRefused) {
    dir.write("secret.txt", "outside the description's folder");
    fs::create_directories(dir.path() / "desc");
    // desc/link.txt points outside desc. A from= naming it must be refused even though the link's
    // own path stays inside.
    fs::create_symlink(dir.path() / "secret.txt", dir.path() / "desc/link.txt");
    struct Case {
        const char* text;
        const char* message;
    };
    // Each row pairs a description with text its error must contain. The rows cover climbing paths
    // with "..", backslash paths, an escaping symlink, and plain syntax or value errors.
    const Case cases[] = {
        {"platform win32\nmodule M\nfile ../../x size=10\n", "line 3"},
        {"platform win32\nmodule M source=../..\nfile x\n", "line 2"},
        {"platform win32\nmodule M source=/a/../../b\n", "line 2"},
        {"platform win32\nmodule M\ninclude ../v.upd\n", "line 3"},
        {"upd ../../v.upd\n", "line 1"},
        {"master /idx/../../m.idx\n", "line 1"},
        {"product ../p.idx\n", "line 1"},
        {"root ../up\n", "line 1"},
        {"platform win32\nmodule M\nfile x from=../secret.txt\n", "line 3"},
        {"platform win32\nmodule M\nfile x from=link.txt\n", "leads out"},
        {"platform win32\nmodule M\nfile x\ndelta name=../../d.delta\n", "line 4"},
        {"platform win32\nmodule M\nfile x\ndelta name=x.patch\n", "delta"},
        {"platform win32\nmodule M\nfile a\\..\\..\\x\n", "line 3"},
        {"platform nosuch\n", "platform table"},
        {"platform win32\nmodule M\ninclude v.upd\n", "no upd block"},
        {"platform win32\nmodule M\nfile x size=big\n", "number"},
        {"platform win32\nmodule M\nfile x colour=red\n", "unknown option"},
        {"frobnicate\n", "unknown statement"},
        {"platform win32\nmodule M\nfile x\nfile x size=7\n", "written twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.write("desc/bad.txt", c.text);
        std::string error;
        EXPECT_FALSE(MkrepoBuild(path, dir.path() / "repo", test_keys(), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        std::vector<std::string> entries;  // sorted below: directory order is not fixed
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            entries.push_back(entry.path().lexically_relative(dir.path()).string());
        }
        std::sort(entries.begin(), entries.end());
        // bad.txt is rewritten on every row, so the expected listing stays the same. A "repo"
        // entry, or anything else, means something was written.
        EXPECT_EQ(entries, (std::vector<std::string>{"desc", "desc/bad.txt", "desc/link.txt", "secret.txt"}))
            << "nothing else was written";
    }
}

TEST_F(MkrepoTest, FailedBuildKeepsTheEarlierRepository) {
    const fs::path out = build(kDescription);
    const auto before = tree_files(out);
    // A from= naming a file that does not exist makes the whole build fail.
    const std::string bad = dir.write("desc/bad.txt", std::string(kDescription) + "file x from=missing.bin\n");
    std::string error;
    EXPECT_FALSE(MkrepoBuild(bad, out, test_keys(), &error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
    EXPECT_EQ(tree_files(out), before);
    // Only desc and the repository stay at the top of the temp folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "no staging folder is left behind";
}

TEST_F(MkrepoTest, FolderThatIsNotARepositoryIsNotReplaced) {
    dir.write("mine/notes.txt", "keep me");
    const std::string path = dir.write("desc/d.txt", kDescription);
    std::string error;
    // "mine" holds no repository, so replacing it is refused and its notes file survives.
    EXPECT_FALSE(MkrepoBuild(path, dir.path() / "mine", test_keys(), &error));
    EXPECT_NE(error.find("refusing"), std::string::npos) << error;
    EXPECT_EQ(read_file(dir.path() / "mine/notes.txt"), "keep me");
}

TEST_F(MkrepoTest, CommandLineBuildsAndReportsErrors) {
    const std::string path = dir.write("desc/d.txt", kDescription);
    // Runs the built mkrepo program with the given arguments. Returns its exit status, or -1 when
    // it did not exit normally. argv points into args, so args must not change once argv is
    // filled.
    const auto run = [](std::vector<std::string> args) {
        args.insert(args.begin(), SKARPEL_MKREPO);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            execv(argv[0], argv.data());
            // _exit avoids running the parent's copied exit handlers in the child. 127 marks an
            // exec that failed.
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Exit codes: 0 when the repository is built, 1 when a build is refused (program files without
    // a key), and 2 for a bad command line (a missing output folder or an unknown option).
    EXPECT_EQ(run({std::string("--key=") + SKARPEL_TEST_RELEASE_KEY, path, dir.file("repo")}), 0);
    EXPECT_TRUE(fs::exists(dir.path() / "repo/idx/master.idx"));
    EXPECT_EQ(run({path, dir.file("repo2")}), 1) << "program files need a key";
    EXPECT_EQ(run({path}), 2);
    EXPECT_EQ(run({"--colour", path, dir.file("repo3")}), 2);
}

TEST(MkrepoPlatformTest, InfoPathsFollowThePlatformTable) {
    // Names come from the platform table. win_kx13 maps to a win32 name with "13" after "skarpel",
    // and an unknown platform gives an empty path.
    EXPECT_EQ(MkrepoPlatformInfoPath("linux_glibc22"), "/idx/skarpel-linux_glibc22-int.info.gz");
    EXPECT_EQ(MkrepoPlatformInfoPath("win_kx13"), "/idx/skarpel13-win32-int.info.gz");
    EXPECT_EQ(MkrepoPlatformInfoPath("nosuch"), "");
}

}  // namespace
