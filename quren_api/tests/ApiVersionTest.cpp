/*
 * Tests ApiVersion: Parse reading version texts into fields, ToString and ToSemanticString writing
 * them, the precedence of operator<, the one-sided match of operator==, and the handshake text
 * ApiClientIPC builds. Parsing is checked against a fixed table, against the formatter's own
 * output, against a Python re oracle run on generated texts, for its length bound and for
 * concurrent first use. Each parse starts from a record that is not the default, so a refusal must
 * visibly reset it.
 */
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>
#include <quren_api/TavInterprocess2/src/ApiVersion.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds a record field by field; the defaults leave pre-release, build and commit empty or zero.
tav::ApiVersion Version(std::uint32_t major, std::uint32_t minor, std::uint32_t patch, const std::string& pre = "",
                        std::uint32_t build = 0, const std::string& commit = "")
{
    tav::ApiVersion v;
    v.major = major;
    v.minor = minor;
    v.patch = patch;
    v.build = build;
    v.preRelease = pre;
    v.commit = commit;
    return v;
}

// One line with every field; the brackets make empty pre-release and commit texts visible in
// failure messages.
std::string Fields(const tav::ApiVersion& v)
{
    return std::to_string(v.major) + " " + std::to_string(v.minor) + " " + std::to_string(v.patch) + " " +
           std::to_string(v.build) + " [" + v.preRelease + "] [" + v.commit + "]";
}

// A record that is not the zero one, so a failed parse must visibly clear it.
const tav::ApiVersion kStale = Version(7, 8, 9, "old", 5, "abc");

struct ParseRow
{
    std::string text;
    bool ok;
    tav::ApiVersion expected;
};

// Shared by the table test and the Python comparison, so every row is also read by the oracle; the
// static keeps a single copy.
const std::vector<ParseRow>& ParseRows()
{
    // "1.2" fills patch with 0 but "1" is refused; each of major, minor and patch accepts up to
    // 9999, so 10000 is refused while 00001 reads as 1; a build of 4294967295 fits 32 bits and
    // 4294967296 does not; an empty commit after "#" is refused, and "xyz" is refused as a commit
    // where "abc" and "ABC" are accepted.
    static const std::vector<ParseRow> rows = {
        {"1.11.1", true, Version(1, 11, 1)},
        {"  1.11.1 \t", true, Version(1, 11, 1)},
        {"1.2", true, Version(1, 2, 0)},
        {"1", false, {}},
        {"1.2.x", false, {}},
        {"", false, {}},
        {"1.11.1+1474.sha.abc123", true, Version(1, 11, 1, "", 1474, "abc123")},
        {"1.11.1 - Commit ID: #abc", true, Version(1, 11, 1, "", 0, "abc")},
        {"1.11.1 - #abc", true, Version(1, 11, 1, "", 0, "abc")},
        {"1.11.1+git+ABC", true, Version(1, 11, 1, "", 0, "ABC")},
        {"1.2.3-rc.1+7", true, Version(1, 2, 3, "rc.1", 7)},
        // A separator that starts with "." stays in the greedy pre-release.
        {"1.2.3-rc.1.sha.abc", true, Version(1, 2, 3, "rc.1.sha.abc")},
        {"1.2.3-rc.1+sha+abc", true, Version(1, 2, 3, "rc.1", 0, "abc")},
        {"1.2.3-rc+1abc", false, {}},
        {"1.2.3.sha.abc", true, Version(1, 2, 3, "", 0, "abc")},
        {"10000.0.0", false, {}},
        {"0.10000.0", false, {}},
        {"0.0.10000", false, {}},
        {"9999.9999.9999", true, Version(9999, 9999, 9999)},
        {"1.2.3+4294967295", true, Version(1, 2, 3, "", 4294967295u)},
        {"1.2.3+4294967296", false, {}},
        {"1.2.3+99999999999999999999", false, {}},
        {"00001.02.003", true, Version(1, 2, 3)},
        {"1.2.3 - Commit ID: #", false, {}},
        {"1.2.3 - # - #def", true, Version(1, 2, 3, "", 0, "def")},
        {"1.2.3 - #abc - #def", false, {}},
        {"1.2.3+sha.xyz", false, {}},
        {"1.2.3\n", true, Version(1, 2, 3)},
    };
    return rows;
}

TEST(ApiVersionParse, Texts)
{
    for (const ParseRow& row : ParseRows())
    {
        // Every refusal row expects the default record, so starting from kStale checks that a
        // failed parse resets out.
        tav::ApiVersion out = kStale;
        EXPECT_EQ(tav::ApiVersion::Parse(row.text, out), row.ok) << "[" << row.text << "]";
        EXPECT_EQ(Fields(out), Fields(row.expected)) << "[" << row.text << "]";
    }
}

// Every form the formatter writes reads back to the fields that form carries.
TEST(ApiVersionParse, WrittenFormsReadBack)
{
    const tav::ApiVersion library = tav::api::MakeApiVersion();
    const tav::ApiVersion full = Version(2, 0, 17, "beta.3", 88, "0123abcdef");
    const tav::ApiVersion noCommit = Version(2, 0, 17, "rc-1", 5);
    struct Row
    {
        const tav::ApiVersion& version;
        bool commit;
        int style;
        bool ok;
        tav::ApiVersion expected;
    };
    // Style 0 writes major.minor.patch plus " - Commit ID: #" and the commit; style 1 adds the
    // pre-release and a non-zero build before "+…sha." and the commit; style 2 keeps pre-release
    // and commit but not the build.
    const std::vector<Row> rows = {
        {library, false, 0, true, Version(1, 11, 1)},
        {library, true, 0, true, Version(1, 11, 1, "", 0, library.commit)},
        {library, false, 1, true, Version(1, 11, 1, "", 1474)},
        {library, true, 1, true, Version(1, 11, 1, "", 1474, library.commit)},
        {library, false, 2, true, Version(1, 11, 1)},
        {library, true, 2, true, Version(1, 11, 1, "", 0, library.commit)},
        {full, false, 0, true, Version(2, 0, 17)},
        {full, true, 0, true, Version(2, 0, 17, "", 0, full.commit)},
        {full, true, 1, true, full},
        {full, false, 1, true, Version(2, 0, 17, "beta.3", 88)},
        {full, true, 2, true, Version(2, 0, 17, "beta.3", 0, full.commit)},
        // The plain form writes the commit marker even for an empty commit,
        // and a commit needs at least one digit.
        {noCommit, true, 0, false, {}},
        {noCommit, true, 1, true, Version(2, 0, 17, "rc-1", 5)},
    };
    for (const Row& row : rows)
    {
        // Writes the text, then parses it back into a stale record.
        const std::string text = row.version.ToString(row.commit, row.style);
        tav::ApiVersion out = kStale;
        EXPECT_EQ(tav::ApiVersion::Parse(text, out), row.ok) << text;
        EXPECT_EQ(Fields(out), Fields(row.expected)) << text;
    }
}

// Two lowercase hex digits per byte, so the oracle's input file carries any byte, line feeds and
// 0xe9 included, one text per line.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Python's re, a backtracking engine with the same greedy first-match rule,
// reads the table's texts and generated ones; Parse must find the same groups.
TEST(ApiVersionParse, AgreesWithPythonRe)
{
    std::vector<std::string> texts;
    for (const ParseRow& row : ParseRows())
        texts.push_back(row.text);
    // ".", "-" and "+" are listed twice, so the uniform pick chooses each of them twice as often
    // as a single token.
    const std::vector<std::string> tokens = {
        "0", "1", "2", "7", "9", "12", "4294967296", ".", ".", "-", "-", "+", "+", "sha", "git", " - #",
        " - Commit ID: #", "a", "f", "B", "E", "x", "rc", "beta", "_", " ", "\t", "Z", "#", "\xe9",
        // Whole parts, so that generated texts often reach the later groups.
        ".3", "-rc.1", "+42", "+sha.", ".sha.", "+git+", "beef", "C0"};
    // A fixed seed gives the same texts on every run, so a failure can be reproduced.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> count(0, 7);
    // Numbers go up to 12000, past the 9999 accepted for a version part, so both sides of that
    // limit are reached.
    std::uniform_int_distribution<int> number(0, 12000);
    for (int i = 0; i < 10000; ++i)
    {
        // Most texts start like a version, so the later groups get exercised.
        std::string text = i % 4 == 0 ? std::string() : std::to_string(number(random)) + "." + std::to_string(number(random));
        for (int n = count(random); n > 0; --n)
            text += tokens[pick(random)];
        texts.push_back(text);
    }

    const std::string folder = quren_test::ScratchFolder();
    std::string input;
    for (const std::string& text : texts)
        input += Hex(text) + "\n";
    quren_test::WriteFile(folder + "/texts", input);
    int status = -1;
    // The oracle must print one line per text in the form built below: "0" for a refusal, or "1"
    // and the six groups with "-" for an empty text.
    const std::string output = quren_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/version_oracle.py " +
                                                          quren_test::ShellQuote(folder + "/texts"),
                                                      &status);
    ASSERT_EQ(status, 0) << output;

    std::istringstream lines(output);
    std::string line;
    std::size_t index = 0;
    int matched = 0;
    // Stops at the shorter of output and texts; the check after the loop catches an oracle that
    // printed too few lines.
    for (; std::getline(lines, line) && index < texts.size(); ++index)
    {
        const std::string& text = texts[index];
        // Generated texts must stay within the length Parse accepts, so a refusal here comes only
        // from the pattern.
        ASSERT_LE(text.size(), tav::ApiVersion::kMaxParsedLength);
        tav::ApiVersion out = kStale;
        const bool ok = tav::ApiVersion::Parse(text, out);
        std::string expected = "0";
        if (ok)
        {
            ++matched;
            expected = "1 " + std::to_string(out.major) + " " + std::to_string(out.minor) + " " +
                       std::to_string(out.patch) + " " + std::to_string(out.build) + " " +
                       (out.preRelease.empty() ? "-" : Hex(out.preRelease)) + " " +
                       (out.commit.empty() ? "-" : Hex(out.commit));
        }
        else
            EXPECT_EQ(Fields(out), Fields(tav::ApiVersion())) << "[" << text << "]";
        EXPECT_EQ(expected, line) << "[" << text << "]";
    }
    EXPECT_EQ(index, texts.size());
    // The generator must reach the accepting paths, not only refusals.
    EXPECT_GT(matched, 800);
}

// A version text from a peer can be arbitrarily long; the engine recurses per
// character, so the bound is what keeps a long text from ending the process.
TEST(ApiVersionParse, LongTextsAreRefused)
{
    // The prefix "1.2.3-" is 6 characters, so the pre-release fills the rest and the text is
    // exactly kMaxParsedLength long; it must still parse.
    const std::string atBound = "1.2.3-" + std::string(tav::ApiVersion::kMaxParsedLength - 6, 'a');
    tav::ApiVersion out;
    ASSERT_EQ(atBound.size(), tav::ApiVersion::kMaxParsedLength);
    EXPECT_TRUE(tav::ApiVersion::Parse(atBound, out));
    EXPECT_EQ(out.preRelease.size(), tav::ApiVersion::kMaxParsedLength - 6);

    // Lengths of 300 and 1 MiB must both be refused, with out cleared to the default record.
    for (const std::size_t length : {std::size_t(300), std::size_t(1) << 20})
    {
        const std::string text = "1.2.3-" + std::string(length - 6, 'a');
        out = kStale;
        EXPECT_FALSE(tav::ApiVersion::Parse(text, out)) << length;
        EXPECT_EQ(Fields(out), Fields(tav::ApiVersion())) << length;
    }
}

// The pattern is compiled on first use; eight threads race to be first.
TEST(ApiVersionParse, ConcurrentFirstUse)
{
    std::atomic<int> ready{0};
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Each thread waits until all 8 have arrived, so their first parses start together.
            while (ready.load() < 8)
                std::this_thread::yield();
            for (int i = 0; i < 50; ++i)
            {
                tav::ApiVersion out;
                // Thread 3, for example, parses "1.3.7-rc.1+42.sha.beef" and must read back 1, 3,
                // 7, "rc.1", 42 and "beef"; all 400 parses must succeed.
                const std::string text = "1." + std::to_string(t) + "." + std::to_string(i) + "-rc.1+42.sha.beef";
                if (tav::ApiVersion::Parse(text, out) &&
                    Fields(out) == Fields(Version(1, t, i, "rc.1", 42, "beef")))
                    good.fetch_add(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 8 * 50);
}

TEST(ApiVersionCompare, PreReleaseChain)
{
    // The list is in strictly ascending order: numeric identifiers compare as numbers (2 before
    // 11), a longer list with the same start is higher, and the empty pre-release, a release, is
    // highest.
    const std::vector<std::string> chain = {"alpha", "alpha.1", "alpha.beta", "beta", "beta.2",
                                            "beta.11", "rc.1", ""};
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (std::size_t j = 0; j < chain.size(); ++j)
        {
            const tav::ApiVersion a = Version(1, 4, 0, chain[i]);
            const tav::ApiVersion b = Version(1, 4, 0, chain[j]);
            // a < b must hold exactly when a comes earlier in the chain, which also checks that no
            // version is below itself.
            EXPECT_EQ(a < b, i < j) << "[" << chain[i] << "] < [" << chain[j] << "]";
        }
}

TEST(ApiVersionCompare, Precedence)
{
    struct Row
    {
        tav::ApiVersion a;
        tav::ApiVersion b;
        bool less;
    };
    // Major, minor and patch decide first, and a pre-release only lowers a version against the
    // same three numbers, so 2.0.0-alpha stays above 1.9.9.
    const std::vector<Row> rows = {
        {Version(1, 2, 0), Version(1, 10, 0), true}, // numbers, not texts
        {Version(1, 10, 0), Version(1, 2, 0), false},
        {Version(1, 9, 9), Version(2, 0, 0), true},
        {Version(2, 0, 0, "alpha"), Version(1, 9, 9), false},
        {Version(1, 4, 9), Version(1, 4, 10), true},
        {Version(0, 0, 0), Version(1, 2, 0), true},
        {Version(4000000000u, 0, 0), Version(1, 0, 0), false}, // unsigned
        {Version(1, 2, 3, "rc.1.2"), Version(1, 2, 3, "rc.1.3"), true},
        {Version(1, 2, 3, "rc.1.3"), Version(1, 2, 3, "rc.1.2"), false},
        // Build and commit take no part.
        {Version(1, 2, 3, "", 4), Version(1, 2, 3, "", 5), false},
        {Version(1, 2, 3, "", 5), Version(1, 2, 3, "", 4), false},
        {Version(1, 2, 3, "rc", 9, "ff"), Version(1, 2, 3, "rc", 1, "aa"), false},
        {Version(1, 2, 3, "rc", 9), Version(1, 2, 4, "", 1), true},
        // Empty identifiers are dropped: these two are the same pre-release.
        {Version(1, 2, 3, "rc..1"), Version(1, 2, 3, "rc.1"), false},
        {Version(1, 2, 3, "rc.1"), Version(1, 2, 3, "rc..1"), false},
        // Numeric identifiers compare as numbers, below alphanumeric ones.
        {Version(1, 2, 3, "2"), Version(1, 2, 3, "10"), true},
        {Version(1, 2, 3, "10"), Version(1, 2, 3, "a"), true},
        {Version(1, 2, 3, "a"), Version(1, 2, 3, "10"), false},
        {Version(1, 2, 3, "1a"), Version(1, 2, 3, "1"), false},
        {Version(1, 2, 3, "18446744073709551614"), Version(1, 2, 3, "18446744073709551615"), true},
        {Version(1, 2, 3, "18446744073709551615"), Version(1, 2, 3, "18446744073709551614"), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.a < row.b, row.less) << Fields(row.a) << " < " << Fields(row.b);

    // A numeric identifier beyond the uint64 range throws out_of_range when compared, whether it
    // is on the left or the right.
    EXPECT_THROW((void)(Version(1, 2, 3, "99999999999999999999") < Version(1, 2, 3, "1")), std::out_of_range);
    EXPECT_THROW((void)(Version(1, 2, 3, "rc.1") < Version(1, 2, 3, "rc.99999999999999999999")), std::out_of_range);
}

TEST(ApiVersionCompare, PatternEquality)
{
    const tav::ApiVersion pattern = Version(1, 4, 0);
    const tav::ApiVersion beta = Version(1, 4, 0, "beta", 9, "deadbeef");
    struct Row
    {
        tav::ApiVersion pattern;
        tav::ApiVersion other;
        bool equal;
    };
    // Equality is one-sided: empty or zero fields of the left record match anything and set ones
    // must match, so 1.4.0 == beta holds but beta == 1.4.0 does not, since beta's "beta"
    // pre-release meets an empty one.
    const std::vector<Row> rows = {
        {pattern, beta, true},
        {beta, pattern, false},
        {pattern, pattern, true},
        {beta, beta, true},
        {Version(1, 4, 0, "beta"), beta, true},
        {Version(1, 4, 0, "beta.1"), beta, false},
        {Version(1, 4, 0, "", 9), beta, true},
        {Version(1, 4, 0, "", 8), beta, false},
        {Version(1, 4, 0, "", 0, "deadbeef"), beta, true},
        {Version(1, 4, 0, "", 0, "DEADBEEF"), beta, false}, // byte for byte
        {Version(1, 4, 1), beta, false},
        {Version(1, 5, 0), beta, false},
        {Version(2, 4, 0), beta, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.pattern == row.other, row.equal) << Fields(row.pattern) << " == " << Fields(row.other);
}

TEST(ApiVersion, TextForms)
{
    const tav::ApiVersion library = tav::api::MakeApiVersion();
    tav::ApiVersion pre = library;
    pre.preRelease = "rc.2";
    tav::ApiVersion zeroBuild = library;
    zeroBuild.build = 0;
    tav::ApiVersion noCommit = library;
    noCommit.commit.clear();

    struct Case
    {
        const tav::ApiVersion& version;
        bool commit;
        int style;
        std::string text;
    };
    // A zero build is left out of style 1, and with the commit off as well nothing follows the
    // patch; style 0 never writes the pre-release.
    const std::vector<Case> cases = {
        {library, false, 0, "1.11.1"},
        {library, true, 0, "1.11.1 - Commit ID: #3f9d07a1c5"},
        {library, true, 1, "1.11.1+1474.sha.3f9d07a1c5"},
        {library, false, 1, "1.11.1+1474"},
        {library, true, 2, "1.11.1+sha.3f9d07a1c5"},
        {pre, true, 1, "1.11.1-rc.2+1474.sha.3f9d07a1c5"},
        {pre, true, 2, "1.11.1-rc.2+sha.3f9d07a1c5"},
        {pre, false, 0, "1.11.1"},
        {zeroBuild, true, 1, "1.11.1+sha.3f9d07a1c5"},
        {zeroBuild, false, 1, "1.11.1"},
        // The plain form does not look at the commit text.
        {noCommit, true, 0, "1.11.1 - Commit ID: #"},
        {noCommit, true, 1, "1.11.1+1474"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.version.ToString(c.commit, c.style), c.text) << c.text;

    // The first flag picks the commit and the second the build: both give the style 1 text, the
    // build alone drops the commit, and the commit alone gives the style 2 text.
    EXPECT_EQ(library.ToSemanticString(true, true), "1.11.1+1474.sha.3f9d07a1c5");
    EXPECT_EQ(library.ToSemanticString(false, true), "1.11.1+1474");
    EXPECT_EQ(library.ToSemanticString(true, false), "1.11.1+sha.3f9d07a1c5");
}

// The form the styled writer gives: one member per line, tab indentation and
// a final line feed (the three-space writer would differ).
TEST(ApiVersion, HandshakeText)
{
    // The second argument supplies the connection_time_request member, written as a UTC time
    // ending in "Z".
    EXPECT_EQ(ApiClientIPC::HandshakeText(tav::api::MakeApiVersion(), 1797096005),
              "{\n"
              "\t\"api_version\" : \"1.11.1\",\n"
              "\t\"api_version_sem\" : \"1.11.1+1474.sha.3f9d07a1c5\",\n"
              "\t\"connection_time_request\" : \"2026-12-12T17:20:05Z\"\n"
              "}\n");
}

} // namespace
