// Reading and checking minisign signatures of a checksum list, with keys and signatures made by
// the real minisign program.
#include "download/release_signature.h"

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

using testing::read_text;
using testing::write_text;

// A fixed checksum-list line (a 64-character digest, two spaces, the asset name); the tests sign
// and check exactly these bytes.
const std::string list = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef  PalmshoreLauncher.exe\n";

// A key pair without a password, and the list signed with it.
struct Signer {
    testing::TempDir dir;
    // Built from dir, which is declared first; members are initialised in declaration order.
    fs::path secret = dir / "release.key";

    Signer() {
        // -G makes a key pair, -W leaves the secret key without a password so signing needs no
        // input, and -p and -s name the public and secret key files.
        auto made = testing::run_program(PALMSHORE_MINISIGN, {"-G", "-W", "-p", path_text(dir / "release.pub"), "-s",
                                                              path_text(secret)});
        EXPECT_EQ(made.status, 0) << made.err;
        write_text(dir / "SHA256SUMS.txt", list);
    }
    std::string public_key() const {
        std::string text = read_text(dir / "release.pub");
        // The key sits on the second line of the public key file; 56 characters after the first
        // newline skip the comment line and leave out the line end.
        return text.substr(text.find('\n') + 1, 56);
    }
    std::string sign(const std::string& comment, bool legacy = false) const {
        // -S signs the file named by -m, and -t sets the trusted comment. Without -l minisign
        // writes the prehashed form; -l asks for the legacy form.
        std::vector<std::string> arguments{"-S", "-s", path_text(secret), "-m", path_text(dir / "SHA256SUMS.txt"),
                                           "-t", comment};
        if (legacy) arguments.push_back("-l");
        auto signed_run = testing::run_program(PALMSHORE_MINISIGN, arguments);
        EXPECT_EQ(signed_run.status, 0) << signed_run.err;
        // minisign writes the signature next to the message with .minisig appended, so each call
        // replaces the previous signature.
        return read_text(dir / "SHA256SUMS.txt.minisig");
    }
};

// Splits on newline and keeps any carriage return. A trailing newline adds no empty last line,
// because start then equals the size.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // With no newline left, end is npos, substr takes the rest, and start jumps to the end so
        // the loop stops.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, std::string_view end = "\n") {
    std::string text;
    for (const auto& line : lines) text += line + std::string(end);
    return text;
}

TEST(ReleaseSignature, PrehashedFormVerifiesAndEveryChangeIsCaught) {
    Signer signer;
    auto key = parse_release_key(signer.public_key());
    ASSERT_TRUE(key) << key.error();
    {
        const std::string text = signer.sign("Palmshore Native launcher 0.2.0");
        auto signature = parse_release_signature(text);
        ASSERT_TRUE(signature) << signature.error();
        EXPECT_TRUE(signature->prehashed);
        EXPECT_EQ(signature->trusted_comment, "Palmshore Native launcher 0.2.0");
        EXPECT_TRUE(check_release_signature(*signature, *key, list));

        std::string changed_list = list;
        // Flipping the lowest bit of one digest character changes the signed bytes while keeping
        // the text readable.
        changed_list[3] ^= 1;
        EXPECT_EQ(check_release_signature(*signature, *key, changed_list).error(),
                  "SHA256SUMS.txt does not match its signature.");
        // Every change starts from a fresh copy, so only one field differs in each check.
        ReleaseSignature changed = *signature;
        changed.signature[10] ^= 1;
        EXPECT_EQ(check_release_signature(changed, *key, list).error(), "SHA256SUMS.txt does not match its signature.");
        changed = *signature;
        changed.trusted_comment = "Palmshore Native launcher 0.2.1";
        EXPECT_EQ(check_release_signature(changed, *key, list).error(),
                  "The signature's trusted comment was changed after signing.");
        changed = *signature;
        // Changing the key id gives the key message rather than a signature mismatch.
        changed.key_id[0] ^= 1;
        EXPECT_EQ(check_release_signature(changed, *key, list).error(),
                  "This release is not signed with the launcher's key.");
    }

    // The legacy form is read, and refused as such even when it is genuine.
    auto legacy = parse_release_signature(signer.sign("Palmshore Native launcher 0.2.0", true));
    ASSERT_TRUE(legacy) << legacy.error();
    EXPECT_FALSE(legacy->prehashed);
    EXPECT_EQ(check_release_signature(*legacy, *key, list).error(),
              "This release is signed in minisign's legacy form; the launcher accepts only prehashed signatures "
              "(minisign -S -H).");

    // Another key with this key's id (an attacker can copy an id) still fails on the signature.
    Signer other;
    auto other_key = parse_release_key(other.public_key());
    ASSERT_TRUE(other_key);
    // With the ids made equal, the id check passes, so the refusal has to come from verifying the
    // signature with the other key.
    other_key->key_id = key->key_id;
    auto signature = parse_release_signature(signer.sign("Palmshore Native launcher 0.2.0"));
    ASSERT_TRUE(signature);
    EXPECT_FALSE(check_release_signature(*signature, *other_key, list));
}

TEST(ReleaseSignature, MalformedFilesAndKeysAreRefused) {
    Signer signer;
    const std::vector<std::string> good = lines_of(signer.sign("Palmshore Native launcher 0.2.0"));
    // A minisign signature file has four lines: untrusted comment, signature, trusted comment and
    // global signature.
    ASSERT_EQ(good.size(), 4u);
    // Windows line ends and blank lines after the end are read as they are.
    EXPECT_TRUE(parse_release_signature(joined(good, "\r\n")));
    EXPECT_TRUE(parse_release_signature(joined(good) + "\n\n"));
    // The last line may also lack its line end.
    EXPECT_TRUE(parse_release_signature(good[0] + "\n" + good[1] + "\n" + good[2] + "\n" + good[3]));

    auto with = [&](std::size_t index, std::string line) {
        auto lines = good;
        lines[index] = std::move(line);
        return joined(lines);
    };
    std::string other_algorithm = good[1];
    other_algorithm[1] = 'X';  // "RU" / "RW" are the base64 of "ED" / "Ed"
    // Each row breaks one rule: empty text, a missing line, a wrong first-line prefix, a signature
    // cut short or lengthened by four base64 characters, a non-base64 character, another
    // algorithm, a wrong trusted-comment prefix, a cut or indented global signature, trailing
    // text, or only newlines.
    const std::string rows[] = {
        "",
        joined({good[0], good[1], good[2]}),
        with(0, "comment: minisign"),
        with(1, good[1].substr(0, good[1].size() - 4)),
        with(1, good[1] + "AAAA"),
        with(1, "!" + good[1].substr(1)),
        with(1, other_algorithm),
        with(2, "trusted_comment: Palmshore Native launcher 0.2.0"),
        with(3, good[3].substr(1)),
        with(3, " " + good[3]),
        joined(good) + "extra\n",
        std::string(100000, '\n'),
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text.substr(0, 200));
        EXPECT_FALSE(parse_release_signature(text));
    }

    // Spaces and a line end around the key are accepted.
    EXPECT_TRUE(parse_release_key("  " + signer.public_key() + "\n"));
    // Refused keys: empty, one character short, four characters too long, the leading two
    // characters replaced by RU, and a signature line in place of a key.
    const std::string bad_keys[] = {"", signer.public_key().substr(1), signer.public_key() + "AAAA",
                                    "RU" + signer.public_key().substr(2), good[1]};
    for (const std::string& text : bad_keys) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_release_key(text));
    }
}

}  // namespace
}  // namespace palmshore
