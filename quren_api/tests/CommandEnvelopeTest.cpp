// The command envelope and its helpers, without a service: answers are
// given as texts, requests are read back by Python's json.
#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>

#include "TestUtil.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Path of the Python helper that reads envelope texts and encodes base64; both Peer and the base64
// test run it with /usr/bin/python3.
const std::string kPeer = ORVO_TEST_DATA_DIR "/envelope_peer.py";

// Writes the bytes to an input file in a scratch folder, runs the helper in the given mode on that
// file and returns what it printed; a nonzero exit fails the test with the output shown, but the
// output is still returned for the caller's checks.
std::string Peer(const std::string& mode, const std::string& bytes)
{
    const std::string file = quren_test::ScratchFolder("peer") + "/input";
    quren_test::WriteFile(file, bytes);
    int status = -1;
    const std::string out =
        quren_test::RunCommand("/usr/bin/python3 " + kPeer + " " + mode + " " + quren_test::ShellQuote(file), &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// Every answer text against the three readers.
TEST(CommandEnvelope, AnswerTable)
{
    // One answer text and what every reader must make of it: an empty error means success, and
    // decoded means the value 7 must reach each reader's output.
    struct Case
    {
        std::string answer;
        std::string error; // expected error text
        bool decoded;
    };
    // The length 10 is passed so that the embedded zero bytes stay in the string; without it the
    // constructor would stop at the first zero and the tail would be empty.
    const std::string zeroTail = std::string("\0\x01\xff\0binary", 10);
    // Only an error of exactly "no error" or "" counts as success; "No Error" differs only in case
    // and is returned as an error text, and any missing or non-object level gives the fixed
    // "cannot parse answer".
    const std::vector<Case> cases = {
        {R"({"answer": {"error": "no error", "value": 7}})", "", true},
        {R"({"answer": {"error": "", "value": 7}})", "", true},
        {R"({"answer": {"error": "device busy", "value": 7}})", "device busy", false},
        {R"({"answer": {"error": "No Error", "value": 7}})", "No Error", false},
        {R"({"answer": {"value": 7}})", "cannot parse answer", false},
        {R"({"reply": {"error": "", "value": 7}})", "cannot parse answer", false},
        {"not json at all", "cannot parse answer", false},
        {"", "cannot parse answer", false},
        {"[1, 2, 3]", "cannot parse answer", false},
        {"\"text\"", "cannot parse answer", false},
        {R"({"answer": [1]})", "cannot parse answer", false},
        {R"({"answer": "no error"})", "cannot parse answer", false},
        // An error that is not a string says neither success nor failure.
        {R"({"answer": {"error": null, "value": 7}})", "cannot parse answer", false},
        {R"({"answer": {"error": 0, "value": 7}})", "cannot parse answer", false},
        {R"({"answer": {"error": false, "value": 7}})", "cannot parse answer", false},
        // A binary tail after a zero byte does not matter.
        {std::string(R"({"answer": {"error": "", "value": 7}})") + zeroTail, "", true},
        {std::string(R"({"answer": {"error": "late", "value": 7}})") + zeroTail, "late", false},
    };
    for (const Case& c : cases)
    {
        Json::Value root;
        // Preset so the check proves CheckAnswer overwrites the error on every path, including
        // success, where it must become empty.
        std::string error = "previous";
        EXPECT_EQ(tav::api::CheckAnswer(c.answer, root, error), c.error.empty()) << c.answer;
        EXPECT_EQ(error, c.error) << c.answer;

        // The -1, false and "unchanged" presets show that a failed read leaves its output alone,
        // while a successful one writes 7, true or "7".
        int number = -1;
        EXPECT_EQ(tav::api::ReadFromAnswer(c.answer, number), c.error) << c.answer;
        EXPECT_EQ(number, c.decoded ? 7 : -1) << c.answer;
        bool flag = false;
        EXPECT_EQ(tav::api::ReadFromAnswer(c.answer, flag), c.error);
        EXPECT_EQ(flag, c.decoded);
        std::string text = "unchanged";
        EXPECT_EQ(tav::api::ReadFromAnswer(c.answer, text), c.error);
        EXPECT_EQ(text, c.decoded ? "7" : "unchanged");
    }
}

// A value of a kind the decoder cannot convert is a logic error of the JSON
// library, which reaches the caller; an absent value reads as null.
TEST(CommandEnvelope, ValueConversions)
{
    int number = 5;
    // A string value and 1e12, which is beyond int's range, cannot become an int, so the
    // conversion throws through ReadFromAnswer.
    EXPECT_THROW(tav::api::ReadFromAnswer(R"({"answer": {"error": "", "value": "text"}})", number), std::exception);
    EXPECT_THROW(tav::api::ReadFromAnswer(R"({"answer": {"error": "", "value": 1e12}})", number), std::exception);
    EXPECT_EQ(tav::api::ReadFromAnswer(R"({"answer": {"error": ""}})", number), "");
    // The absent value overwrites the preset 5 with 0, so success here is not "output untouched".
    EXPECT_EQ(number, 0);
    std::string text = "x";
    EXPECT_EQ(tav::api::ReadFromAnswer(R"({"answer": {"error": "", "value": true}})", text), "");
    EXPECT_EQ(text, "true");
    bool flag = false;
    // Any nonzero number reads as true, as 2 does here.
    EXPECT_EQ(tav::api::ReadFromAnswer(R"({"answer": {"error": "", "value": 2}})", flag), "");
    EXPECT_TRUE(flag);
}

// Requests as the service's side reads them: one "request" member, keys in
// sorted order, tab indentation, 17 significant digits that Python reads back
// as the same double.
TEST(CommandEnvelope, RequestTextsReadByPython)
{
    // A request with only its command name must still come back with one top member and one inner
    // key.
    Json::Value bare;
    bare["request"]["commandName"] = "GetDeviceList";
    const std::string bareReport = Peer("request", tav::WriteJsonText(bare));
    EXPECT_NE(bareReport.find("top=request\n"), std::string::npos) << bareReport;
    EXPECT_NE(bareReport.find("request=commandName\n"), std::string::npos) << bareReport;

    Json::Value request;
    request["request"]["mode"] = "set";
    request["request"]["commandName"] = "Exposure";
    tav::SetJsonDouble(request["request"]["params"]["zeta"], 0.1);
    tav::SetJsonString(request["request"]["params"]["HardwareIdentification"], "sn-1");
    // Both added values land inside params: the top members stay commandName, mode and params, and
    // the text is read back below from params "string", while the report lists -3 among the
    // numbers.
    tav::api::AddToRequest(std::string("text"), request);
    tav::api::AddToRequest(-3, request);
    const std::string text = tav::WriteJsonText(request);
    // 0.1 has no exact double, so it is written with 17 significant digits, which is the text that
    // Python parses back to the same double.
    EXPECT_NE(text.find("0.10000000000000001"), std::string::npos) << text;
    const std::string report = Peer("request", text);
    EXPECT_NE(report.find("top=request\n"), std::string::npos) << report;
    EXPECT_NE(report.find("request=commandName,mode,params\n"), std::string::npos) << report;
    EXPECT_NE(report.find("sorted=True\n"), std::string::npos) << report;
    EXPECT_NE(report.find("indent=tabs\n"), std::string::npos) << report;
    EXPECT_NE(report.find("numbers=-3,0.1\n"), std::string::npos) << report;

    std::string read;
    // GetJsonString returns the node it read from, so the addresses match.
    EXPECT_EQ(&tav::GetJsonString(request["request"]["params"]["string"], read),
              &request["request"]["params"]["string"]);
    EXPECT_EQ(read, "text");
}

TEST(CommandEnvelope, Base64AgainstPython)
{
    // A fixed seed keeps the inputs the same on every run; lengths 0 to 64 cover every remainder
    // modulo 3, so every padding form occurs, and a 100000-byte input covers long data.
    std::mt19937 random(24);
    std::vector<std::string> inputs;
    for (std::size_t length = 0; length <= 64; ++length)
    {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        inputs.push_back(bytes);
    }
    std::string large(100000, '\0');
    for (char& c : large)
        c = static_cast<char>(random());
    inputs.push_back(large);

    const std::string folder = quren_test::ScratchFolder("base64");
    std::string files;
    std::string expected;
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        const std::string file = folder + "/" + std::to_string(i);
        quren_test::WriteFile(file, inputs[i]);
        files += " " + file;
        // The helper prints one encoded line per file in argument order, so the expected text is
        // each encoding followed by a newline in the same order.
        expected += tav::Base64Encode(inputs[i].data(), inputs[i].size()) + "\n";
    }
    int status = -1;
    EXPECT_EQ(quren_test::RunCommand("/usr/bin/python3 " + kPeer + " base64" + files, &status), expected);
    EXPECT_EQ(status, 0);

    for (const std::string& bytes : inputs)
    {
        const std::string encoded = tav::Base64Encode(bytes.data(), bytes.size());
        // Exactly the length asked for, or nothing written.
        std::vector<char> exact(bytes.size() + 1, 'z');
        EXPECT_TRUE(tav::Base64DecodeTo(exact.data(), encoded, bytes.size()));
        EXPECT_EQ(std::string(exact.data(), bytes.size()), bytes);
        EXPECT_EQ(exact.back(), 'z');
        // A length one more or one less than the encoded data holds must be refused with the
        // buffer left all 'z'; for 3 bytes (4 characters), asking for 4 or 2 fails.
        std::vector<char> untouched(bytes.size() + 2, 'z');
        EXPECT_FALSE(tav::Base64DecodeTo(untouched.data(), encoded, bytes.size() + 1));
        if (!bytes.empty())
        {
            EXPECT_FALSE(tav::Base64DecodeTo(untouched.data(), encoded, bytes.size() - 1));
        }
        EXPECT_EQ(std::string(untouched.begin(), untouched.end()), std::string(bytes.size() + 2, 'z'));
    }
}

TEST(CommandEnvelope, ParseJsonText)
{
    Json::Value value;
    // ParseJsonText returns an empty string on success and an error text otherwise.
    EXPECT_FALSE(tav::ParseJsonText(value, "{").empty());
    EXPECT_EQ(tav::ParseJsonText(value, "{}"), "");
    EXPECT_TRUE(value.isObject());
    // The text ends at its zero.
    EXPECT_EQ(tav::ParseJsonText(value, "{\"a\": 1}\0{"), "");
    EXPECT_EQ(value["a"].asInt(), 1);
    // A null text is reported as an error rather than parsed.
    EXPECT_FALSE(tav::ParseJsonText(value, nullptr).empty());
    // Deep nesting is refused, not recursed into without end.
    EXPECT_FALSE(tav::ParseJsonText(value, (std::string(100000, '[') + std::string(100000, ']')).c_str()).empty());
}

} // namespace
