/*
 * Unit tests for the JSON answer readers. Each case feeds an answer text or a parsed device-list
 * entry to ReadFromAnswer or ReadDeviceListEntry, then checks the returned error string and the
 * fields that were written. Output objects are primed with marker values first, so a test can tell
 * a field the reader left alone from one it overwrote. Everything runs on literal strings, with no
 * service involved.
 */
#include <quren_api/Common/InterprocessTools/DeviceCommands.h>

#include <json/reader.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tav::api;

// ReadDeviceListEntry takes a parsed value rather than text, so its tests parse here first. A
// parse failure fails the test, printing the reader's messages and the text itself.
Json::Value ParseEntry(const std::string& text)
{
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << text;
    return root;
}

TEST(DeviceAnswers, ConnectAnswer)
{
    struct Case
    {
        const char* answer;
        std::string error;
        bool connected;
        std::string producer;
    };
    // Each row gives the answer, the returned error, and the expected Connected and
    // FrameDataProducer. "no error" counts as success. The producer is read only when the value is
    // true, and an absent producer then gives an empty string. A missing "error" member yields
    // "cannot parse answer" and clears Connected.
    const Case cases[] = {
        {R"({"answer": {"error": "", "value": true, "frame_data_producer": "frames_1"}})", "", true, "frames_1"},
        {R"({"answer": {"error": "", "value": false, "frame_data_producer": "frames_1"}})", "", false, "kept"},
        {R"({"answer": {"error": "no error", "value": true}})", "", true, ""},
        {R"({"answer": {"error": "no device", "value": true, "frame_data_producer": "frames_1"}})", "no device",
         false, "kept"},
        {R"({"answer": {"value": true}})", "cannot parse answer", false, "kept"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        CommandConnectResponse response;
        // Connected starts true, so a row expecting false shows the reader cleared it. The
        // producer starts as "kept", so a row expecting "kept" shows it was left untouched.
        response.Connected = true;
        response.FrameDataProducer = "kept";
        EXPECT_EQ(ReadFromAnswer(c.answer, response), c.error);
        EXPECT_EQ(response.Connected, c.connected);
        EXPECT_EQ(response.FrameDataProducer, c.producer);
    }
}

TEST(DeviceAnswers, DeviceListEntries)
{
    struct Case
    {
        const char* entry;
        int type;
        std::string ipv4;
        std::string ipv6;
    };
    // An address array gives its first element. An object gives "1", the member under "a", though
    // "b" is written first. An empty array, a plain string or a number leaves the old address in
    // place. Type 1 comes from an absent type and from the unknown name "Toaster" alike.
    const Case cases[] = {
        {R"({"Type": "Drevalith-3D", "ipv4": ["10.0.0.2", "10.0.0.3"], "ipv6": ["::1"]})", 2, "10.0.0.2", "::1"},
        {R"({})", 1, "old4", "old6"},
        {R"({"Type": "Toaster", "ipv4": [], "ipv6": "::1"})", 1, "old4", "old6"},
        {R"({"Type": "Quren3DScan", "ipv4": {"b": "2", "a": "1"}, "ipv6": 5})", 1, "1", "old6"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        QurenDeviceInformationExtended entry;
        entry.IPv4 = "old4";
        entry.IPv6 = "old6";
        EXPECT_EQ(ReadDeviceListEntry(ParseEntry(c.entry), entry), "");
        // Type converts to the enum and the enum converts to int, so a row can hold a plain
        // number.
        EXPECT_EQ(static_cast<int>(static_cast<QurenDeviceType::Value>(entry.Type)), c.type);
        EXPECT_EQ(entry.IPv4, c.ipv4);
        EXPECT_EQ(entry.IPv6, c.ipv6);
    }

    // Every member, and the null conversions of the absent ones: an absent
    // ControllerVersionInt gives 0, not the record's default -1.
    QurenDeviceInformationExtended full;
    ReadDeviceListEntry(ParseEntry(R"({"Name": "Scanner", "HWIdentification": "QRN-7",
        "Status": {"Attached": true, "Ready": true}, "FirmwareVersion": "2.1", "Variant": "M",
        "IsFileCamera": true, "Port": 5000, "Hostname": "host", "SensorApiVersion": "3",
        "ControllerVersionString": "1.2.3", "ControllerVersionInt": 10203, "DeltaFrameAvailable": true,
        "Features": "a;b"})"),
                        full);
    EXPECT_EQ(full.Name, "Scanner");
    EXPECT_EQ(full.HWIdentification, "QRN-7");
    EXPECT_TRUE(full.Status.Attached && full.Status.Ready && full.IsFileCamera && full.DeltaFrameAvailable);
    EXPECT_EQ(full.FirmwareVersion, "2.1");
    EXPECT_EQ(full.Variant, "M");
    EXPECT_EQ(full.Port, 5000);
    EXPECT_EQ(full.Hostname, "host");
    EXPECT_EQ(full.SensorApiVersion, "3");
    EXPECT_EQ(full.ControllerVersionString, "1.2.3");
    EXPECT_EQ(full.ControllerVersionInt, 10203);
    EXPECT_EQ(full.Features, "a;b");
    QurenDeviceInformationExtended empty;
    ASSERT_EQ(empty.ControllerVersionInt, -1);
    ReadDeviceListEntry(ParseEntry("{}"), empty);
    EXPECT_EQ(empty.ControllerVersionInt, 0);

    std::vector<QurenDeviceInformationExtended> list;
    EXPECT_EQ(ReadFromAnswer(R"({"answer": {"error": "", "value": [{"Name": "a"}, {"Name": "b"}]}})", list), "");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Name, "b");
    // A member of the wrong JSON kind, here a text Port, is not turned into an error string: the
    // Json::LogicError reaches the caller.
    EXPECT_THROW(ReadFromAnswer(R"({"answer": {"error": "", "value": [{"Name": "c"}, {"Port": "x"}]}})", list),
                 Json::LogicError);
    EXPECT_THROW(ReadDeviceListEntry(ParseEntry(R"({"ipv4": [[1]]})"), empty), Json::LogicError);
}

TEST(DeviceAnswers, HardwareStatusAndMaintenance)
{
    QurenStatus status;
    QurenTriggerMode mode(QurenTriggerMode::Software);
    // An error answer returns its text and leaves both outputs as they were. Attached stays false
    // despite the value, and the mode keeps Software though TriggerMode is 2.
    EXPECT_EQ(ReadFromAnswer(R"({"answer": {"error": "offline", "value": {"Attached": true, "TriggerMode": 2}}})",
                             status, mode),
              "offline");
    EXPECT_FALSE(status.Attached);
    EXPECT_EQ(static_cast<QurenTriggerMode::Value>(mode), QurenTriggerMode::Software);
    // On success TriggerMode 2 is read as Hardware; status is not reset between the two reads.
    EXPECT_EQ(ReadFromAnswer(R"({"answer": {"error": "", "value": {"Attached": true, "Acquiring": true,
        "TriggerMode": 2}}})",
                             status, mode),
              "");
    EXPECT_TRUE(status.Attached && status.Acquiring);
    EXPECT_FALSE(status.Connected);
    EXPECT_EQ(static_cast<QurenTriggerMode::Value>(mode), QurenTriggerMode::Hardware);

    QurenMaintenanceResults results;
    EXPECT_EQ(ReadFromAnswer(R"({"answer": {"error": "", "value": {"Status": 1, "LabelCode": 4, "Label": "Busy",
        "Message": "warming up", "TexturePath": "/tmp/t.png"}}})",
                             results),
              "");
    EXPECT_EQ(static_cast<QurenMaintenanceStatus::Value>(results.Status), QurenMaintenanceStatus::QurenMaintenanceInProgress);
    EXPECT_EQ(results.LabelCode, 4);
    EXPECT_EQ(results.Label, "Busy");
    EXPECT_EQ(results.Message, "warming up");
    EXPECT_EQ(results.TexturePath, "/tmp/t.png");
    // An empty value resets fields instead of keeping them: Status becomes
    // QurenMaintenanceSuccessful and Label becomes empty, unlike the device entry's addresses.
    EXPECT_EQ(ReadFromAnswer(R"({"answer": {"error": "", "value": {}}})", results), "");
    EXPECT_EQ(static_cast<QurenMaintenanceStatus::Value>(results.Status), QurenMaintenanceStatus::QurenMaintenanceSuccessful);
    EXPECT_EQ(results.Label, "");
}

} // namespace
