#pragma once

// Device-list fixtures for the simulated service and the requests it logged,
// as Python reads the log, for the factory and device-connection tests.

#include "ServiceSimulator.h"
#include "TestUtil.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quren_test {

inline Json::Value ParseJsonText(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

inline std::string JsonLine(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// One entry in the service's answer form.
struct DeviceEntry
{
    std::string id;
    std::string type = "Quren3DScan";
    std::string firmware = "1.5.0";
    std::string features = "Depth;Color";
    bool attached = true;
    bool fileCamera = false;
};

inline Json::Value EntryJson(const DeviceEntry& d)
{
    Json::Value e;
    e["Name"] = "Device " + d.id;
    e["Type"] = d.type;
    e["HWIdentification"] = d.id;
    e["Status"]["Attached"] = d.attached;
    e["Status"]["Ready"] = true;
    e["FirmwareVersion"] = d.firmware;
    e["Variant"] = "M";
    e["IsFileCamera"] = d.fileCamera;
    e["ipv4"].append("10.0.0.7");
    e["ipv6"] = Json::Value(Json::arrayValue);
    e["Port"] = 7001;
    e["Hostname"] = "host-" + d.id;
    e["SensorApiVersion"] = "2.1";
    e["ControllerVersionString"] = "3.0.0";
    e["ControllerVersionInt"] = 30000;
    e["DeltaFrameAvailable"] = true;
    e["Features"] = d.features;
    return e;
}

// Writes the list into folder/name and returns the path.
inline std::string WriteDevices(const std::string& folder, const std::vector<DeviceEntry>& devices,
                                const std::string& name = "devices.json")
{
    Json::Value list(Json::arrayValue);
    for (const DeviceEntry& d : devices)
        list.append(EntryJson(d));
    const std::string path = folder + "/" + name;
    WriteFile(path, JsonLine(list));
    return path;
}

// A small recorded frame in the simulated service's own layout, written by
// Python (data/recorded_frame.py).
inline void WriteRecordedFrame(const std::string& path, int seed, int points, int width = 8, int height = 6)
{
    int status = -1;
    const std::string out = RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/recorded_frame.py write " +
                                           ShellQuote(path) + " " + std::to_string(seed) + " " +
                                           std::to_string(width) + " " + std::to_string(height) + " " +
                                           std::to_string(points),
                                       &status);
    ASSERT_EQ(status, 0) << out;
}

// The logged requests, one per line of data/feature_log.py: "command",
// "mode", "hwid", "params" (without the identification), "has_params",
// "error" and "value" of the answer.
inline std::vector<Json::Value> Requests(const ServiceSimulator& sim)
{
    int status = -1;
    const std::string out = RunCommand(
        "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/feature_log.py " + ShellQuote(sim.LogPath()), &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<Json::Value> lines;
    std::istringstream text(out);
    std::string line;
    while (std::getline(text, line))
        lines.push_back(ParseJsonText(line));
    return lines;
}

inline std::vector<Json::Value> RequestsOf(const ServiceSimulator& sim, const std::string& command)
{
    std::vector<Json::Value> found;
    for (const Json::Value& r : Requests(sim))
        if (r["command"].asString() == command)
            found.push_back(r);
    return found;
}

inline std::size_t CountOf(const ServiceSimulator& sim, const std::string& command)
{
    return RequestsOf(sim, command).size();
}

} // namespace quren_test
