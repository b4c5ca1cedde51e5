// The device base without the control service: its registry, the resolution of
// special time-outs, a derived device's override reaching its feature, the
// base behaviours and their console lines, and the traced flag reads.

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/detail/ConnectionCheckScope.h>
#include <quren_api/QurenAPI/detail/QurenFeatureAccess.h>
#include <quren_api/diagnostics/ApiCallTrace.h>

#include "LogLines.h"
#include "QurenTestDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <stdexcept>

namespace {

using namespace tav::api;
using Access = tav::api::detail::QurenFeatureAccess;
using quren_test::QurenTestDevice;

// One row per feature: the name it registers under, the type text it reports, and a function that
// picks that feature out of any device.
struct Registered
{
    const char* name;
    const char* typeText;
    // A plain function pointer made by Member, so that features holding different value types fit
    // in one table.
    QurenFeatureInterface& (*member)(QurenInterface&);
};

// Each instantiation turns one pointer-to-member into a plain function that returns that member of
// the given device as its feature base.
template <auto member>
QurenFeatureInterface& Member(QurenInterface& device)
{
    return device.*member;
}

// The registration order, with each name's member and type text.
const std::vector<Registered>& Registration()
{
    // Built on the first call and shared by every test after it. The row order has to match the
    // order the base registers its features, because Registry compares GetSupportedFeatures
    // against these names in sequence.
    static const std::vector<Registered> rows = {
        {"Resolution", "QurenSize", &Member<&QurenInterface::Resolution>},
        {"CapturingMode", "QurenCapturingMode", &Member<&QurenInterface::CapturingMode>},
        {"CapturingSettings", "QurenCapturingSettings", &Member<&QurenInterface::CapturingSettings>},
        {"TriggerMode", "QurenTriggerMode", &Member<&QurenInterface::TriggerMode>},
        {"Timeout", "QurenTimeout", &Member<&QurenInterface::Timeout>},
        {"ProcessingSettings", "QurenProcessingSettings", &Member<&QurenInterface::ProcessingSettings>},
        {"OutputSettings", "FrameOutputSettings", &Member<&QurenInterface::OutputSettings>},
        {"CoordinatesSettings", "QurenCoordinatesSettings", &Member<&QurenInterface::CoordinatesSettings>},
        {"CalibrationSettings", "QurenCalibrationSettings", &Member<&QurenInterface::CalibrationSettings>},
        {"TemperaturesReader", "QurenTemperaturesReader", &Member<&QurenInterface::TemperaturesReader>},
        {"Drevalith", "QurenDrevalith", &Member<&QurenInterface::Drevalith>},
        {"DrevalithCameraMode", "QurenDrevalithCameraMode", &Member<&QurenInterface::DrevalithCameraMode>},
        {"DrevalithScannerMode", "QurenDrevalithScannerMode", &Member<&QurenInterface::DrevalithScannerMode>},
        {"ImportProfile", "QurenProfileContent", &Member<&QurenInterface::ImportProfile>},
        {"ExportProfile", "QurenProfileContent", &Member<&QurenInterface::ExportProfile>},
        {"CameraBinning", "QurenSize", &Member<&QurenInterface::CameraBinning>},
        {"ScanningVolume", "QurenScanningVolume", &Member<&QurenInterface::ScanningVolume>},
        {"ReprojectionMap", "QurenReprojectionMap", &Member<&QurenInterface::ReprojectionMap>},
        {"ColorSettings", "QurenColorSettings", &Member<&QurenInterface::ColorSettings>},
        {"ColorCameraCalibrationSettings", "QurenAdditionalCameraCalibration",
         &Member<&QurenInterface::ColorCameraCalibrationSettings>},
        {"SupportedCapturingModes", "std::vector<QurenCapturingMode>", &Member<&QurenInterface::SupportedCapturingModes>},
        {"SupportedSinglePatternExposures", "std::vector<double>",
         &Member<&QurenInterface::SupportedSinglePatternExposures>},
        {"Profiles", "std::vector<QurenProfileDescriptor>", &Member<&QurenInterface::Profiles>},
        {"SupportedColorIso", "std::vector<int>", &Member<&QurenInterface::SupportedColorIso>},
        {"SupportedColorExposure", "std::vector<double>", &Member<&QurenInterface::SupportedColorExposure>},
        {"SupportedColorCapturingModes", "std::vector<QurenCapturingMode>",
         &Member<&QurenInterface::SupportedColorCapturingModes>},
        {"SupportedColorWhiteBalancePresets", "std::vector<std::string>",
         &Member<&QurenInterface::SupportedColorWhiteBalancePresets>},
        {"HardwareIdentification", "std::string", &Member<&QurenInterface::HardwareIdentification>},
        {"ActiveProfile", "std::string", &Member<&QurenInterface::ActiveProfile>},
        {"CreateProfile", "std::string", &Member<&QurenInterface::CreateProfile>},
        {"DeleteProfile", "std::string", &Member<&QurenInterface::DeleteProfile>},
        {"UpdateProfile", "std::string", &Member<&QurenInterface::UpdateProfile>},
        {"StartupProfile", "std::string", &Member<&QurenInterface::StartupProfile>},
    };
    return rows;
}

TEST(QurenInterface, EveryFeatureNamedOwnedAndTypedAtConstruction)
{
    QurenTestDevice device;
    EXPECT_EQ(device.GetName(), "Quren Device");
    // This guards the table itself: the loop below checks only the rows listed, so this count is
    // what ties the table to 33 features.
    ASSERT_EQ(Registration().size(), 33u);
    for (const Registered& row : Registration())
    {
        SCOPED_TRACE(row.name);
        // The test device binds to the QurenInterface& parameter, so the lookup works through the
        // base.
        const QurenFeatureInterface& feature = row.member(device);
        EXPECT_EQ(feature.GetName(), row.name);
        EXPECT_EQ(Access::TypeName(feature), row.typeText);
        // Every feature records the device that built it as its owner.
        EXPECT_EQ(Access::Owner(feature), &device);
        // Registered, yet neither implemented nor switched on.
        EXPECT_FALSE(feature.isImplemented());
        EXPECT_FALSE(Access::Enabled(feature));
        // Default control is on for a fresh feature. EvaluateTimeout turns it off for Timeout
        // before storing a value.
        EXPECT_TRUE(Access::DefaultControl(feature));
    }
}

TEST(QurenInterface, Registry)
{
    // Each row runs its setup and then its check on a device of its own.
    struct Row
    {
        const char* name;
        std::function<void(QurenTestDevice&)> setup;
        std::function<void(QurenTestDevice&)> check;
    };
    const Row rows[] = {
        {"nothing supported on a fresh base", [](QurenTestDevice&) {},
         [](QurenTestDevice& d) {
             // A fresh base lists nothing, yet an empty query list counts as supported.
             EXPECT_TRUE(d.Features.GetSupportedFeatures().empty());
             EXPECT_FALSE(d.Features.isFeatureSupported("Resolution"));
             EXPECT_TRUE(d.Features.areFeaturesSupported({}));
         }},
        {"exact names only", [](QurenTestDevice& d) { Access::Enable(d.Resolution, true, false); },
         [](QurenTestDevice& d) {
             EXPECT_TRUE(d.Features.isFeatureSupported("Resolution"));
             // Names match exactly: a difference in case or a trailing space fails.
             EXPECT_FALSE(d.Features.isFeatureSupported("resolution"));
             EXPECT_FALSE(d.Features.isFeatureSupported("Resolution "));
             EXPECT_FALSE(d.Features.isFeatureSupported(""));
             EXPECT_TRUE(d.Features.areFeaturesSupported({"Resolution"}));
             // One unknown name fails the whole list, even when it sits between two copies of a
             // known name.
             EXPECT_FALSE(d.Features.areFeaturesSupported({"Resolution", "Nope", "Resolution"}));
             EXPECT_EQ(d.Features.GetSupportedFeatures(), std::vector<std::string>{"Resolution"});
         }},
        {"support means implemented: a disabled feature stays listed",
         [](QurenTestDevice& d) {
             // Profiles is enabled and then disabled, and Timeout is only given a getter. Both are
             // listed anyway, so the list follows implementation rather than the enabled flag.
             Access::Enable(d.Profiles, true, false);
             Access::Disable(d.Profiles);
             Access::EnableGet(d.Timeout); // implemented, never switched on
         },
         [](QurenTestDevice& d) {
             // The order is the registration order: Timeout, the 5th registered, comes before
             // Profiles, the 23rd.
             EXPECT_EQ(d.Features.GetSupportedFeatures(), (std::vector<std::string>{"Timeout", "Profiles"}));
             EXPECT_TRUE(d.Features.isFeatureSupported("Profiles"));
             EXPECT_TRUE(d.Profiles.GetValue().empty());
             // A read of the disabled feature returns an empty vector and leaves this text.
             EXPECT_EQ(d.Profiles.GetLastErrorMessage(), "Feature is not Enabled");
         }},
        {"a copy of the registry points to the same features", [](QurenTestDevice&) {},
         [](QurenTestDevice& d) {
             // The copy is taken before ColorSettings is enabled, yet it sees the change. The
             // registry therefore refers to the device's features and does not hold their state.
             const QurenInterface::FeatureDatabase copy = d.Features;
             Access::Enable(d.ColorSettings, true, true);
             EXPECT_TRUE(copy.isFeatureSupported("ColorSettings"));
         }},
        {"all enabled: the registration order", [](QurenTestDevice& d) { quren_test::EnableAllFeatures(d); },
         [](QurenTestDevice& d) {
             std::vector<std::string> expected;
             for (const Registered& row : Registration())
                 expected.push_back(row.name);
             EXPECT_EQ(d.Features.GetSupportedFeatures(), expected);
             EXPECT_TRUE(d.Features.areFeaturesSupported(expected));
         }},
    };
    // The console is captured so the refused read in the third row has somewhere to report.
    quren_test::LogLines lines; // the refused read reports on the console
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QurenTestDevice device;
        row.setup(device);
        row.check(device);
    }
    // Written out: "CoordinatesSettings" (member 11) before
    // "SupportedCapturingModes" (member 8).
    const std::vector<std::string> order = [] {
        QurenTestDevice d;
        quren_test::EnableAllFeatures(d);
        return d.Features.GetSupportedFeatures();
    }();
    // The hard-coded list below is written out apart from Registration, so reordering both the
    // base and the table together still fails here.
    ASSERT_EQ(order.size(), 33u);
    const std::vector<std::string> expected = {
        "Resolution", "CapturingMode", "CapturingSettings", "TriggerMode", "Timeout", "ProcessingSettings",
        "OutputSettings", "CoordinatesSettings", "CalibrationSettings", "TemperaturesReader", "Drevalith",
        "DrevalithCameraMode", "DrevalithScannerMode", "ImportProfile", "ExportProfile", "CameraBinning",
        "ScanningVolume", "ReprojectionMap", "ColorSettings", "ColorCameraCalibrationSettings",
        "SupportedCapturingModes", "SupportedSinglePatternExposures", "Profiles", "SupportedColorIso",
        "SupportedColorExposure", "SupportedColorCapturingModes", "SupportedColorWhiteBalancePresets",
        "HardwareIdentification", "ActiveProfile", "CreateProfile", "DeleteProfile", "UpdateProfile",
        "StartupProfile"};
    EXPECT_EQ(order, expected);
}

TEST(QurenInterface, EvaluateTimeout)
{
    struct Row
    {
        const char* name;
        int stored; // through the Timeout feature's local setter; 0 = none
        int given;
        int expected;
    };
    // Trace of the row "LastStored with Default stored": nothing is stored, so the fresh feature
    // holds Default, and LastStored resolves to -1, which is Infinity.
    const Row rows[] = {
        {"a number stays", 5000, 250, 250},
        {"ZeroTimeout stays", 5000, 0, 0},
        {"Infinity stays", 5000, -1, -1},
        {"LastStored takes the stored time-out", 5000, QurenTimeout::LastStored, 5000},
        {"Default takes the stored time-out", 5000, QurenTimeout::Default, 5000},
        {"LastStored with Default stored (a fresh feature) is Infinity", 0, QurenTimeout::LastStored, -1},
        {"Default with Infinity stored", -1, QurenTimeout::Default, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QurenTestDevice device;
        // Timeout is enabled and its default control turned off before the row's SetValue runs.
        Access::Enable(device.Timeout, true, true);
        Access::DisableDefaultControl(device.Timeout);
        // 0 marks "nothing stored", so no row stores ZeroTimeout itself.
        if (row.stored != 0)
        {
            ASSERT_TRUE(device.Timeout.SetValue(QurenTimeout(row.stored)));
        }
        QurenTimeout timeout(row.given);
        // EvaluateTimeout rewrites its argument in place and returns true in every row. For
        // example, a stored 5000 and a given Default leave 5000.
        EXPECT_TRUE(device.EvaluateTimeout(timeout));
        EXPECT_EQ(static_cast<int>(timeout), row.expected);
    }
}

// The binding goes through the virtual operation: a device's override is what
// the feature reads and writes.
class ResolutionDevice : public QurenTestDevice
{
protected:
    // The override clears the error text and returns 7x9 whatever the device holds.
    QurenSize_<int> GetResolution(QurenFeature<QurenSize_<int>>& feature) override
    {
        Access::SetErrorMessage(feature, "");
        return QurenSize_<int>(7, 9);
    }
    // Every write is refused with the override's own text. SetValue then reports false and keeps
    // that text.
    bool SetResolution(const QurenSize_<int>&, QurenFeature<QurenSize_<int>>& feature) override
    {
        Access::SetErrorMessage(feature, "only through a capturing mode");
        return false;
    }
};

TEST(QurenInterface, OverrideReachesTheFeature)
{
    quren_test::LogLines lines;
    ResolutionDevice device;
    device.SetConnected(true);
    Access::Enable(device.Resolution, true, true);
    // The value read is the override's, not anything the base would produce.
    EXPECT_EQ(device.Resolution.GetValue(), QurenSize_<int>(7, 9));
    EXPECT_TRUE(device.Resolution.isLastOperationSuccessful());
    EXPECT_FALSE(device.Resolution.SetValue(QurenSize_<int>(1, 1)));
    EXPECT_EQ(device.Resolution.GetLastErrorMessage(), "only through a capturing mode");
}

TEST(QurenInterface, BaseBehaviours)
{
    quren_test::LogLines lines;
    // Both texts carry the default device name. The loop swaps it for each row's own name.
    const std::string notImplemented = "Error in Quren Device: Function is not implemented";
    const std::string notConnected = "Error in Quren Device: Quren is not connected";
    struct Row
    {
        const char* name;
        bool connected;
        std::function<void(QurenTestDevice&)> call;
        std::string line; // the one error line expected
    };
    const Row rows[] = {
        {"TriggerImage", true, [](QurenTestDevice& d) { EXPECT_EQ(d.TriggerImage(true), -1001); }, notImplemented},
        {"StartAcquisition, connected, not acquiring", true,
         [](QurenTestDevice& d) {
             EXPECT_FALSE(d.StartAcquisition());
             EXPECT_FALSE(d.Acquiring());
         },
         notImplemented},
        {"StartAcquisition, not connected", false,
         [](QurenTestDevice& d) {
             EXPECT_FALSE(d.StartAcquisition());
             EXPECT_FALSE(d.Acquiring());
         },
         notConnected},
        {"StopAcquisition, not connected", false, [](QurenTestDevice& d) { EXPECT_FALSE(d.StopAcquisition()); },
         notConnected},
        {"SaveSettings", true, [](QurenTestDevice& d) { EXPECT_FALSE(d.SaveSettings()); }, notImplemented},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The row index names the device, "dev-0" to "dev-4", so each expected line belongs to
        // just one device among all the captured ones.
        const std::string name = std::string("dev-") + std::to_string(&row - rows);
        QurenTestDevice device;
        device.SetName(name);
        device.SetConnected(row.connected);
        row.call(device);
        std::string line = row.line;
        // The first "Quren Device" is replaced. For example, row 2 expects "Error in dev-2: Quren
        // is not connected".
        line.replace(line.find("Quren Device"), std::string("Quren Device").size(), name);
        // Each call writes exactly one such line, and the InCall flag is cleared once the public
        // call has returned.
        EXPECT_EQ(lines.Count(line), 1u) << line;
        EXPECT_FALSE(device.Check().InCall);
    }
    // A stopped device stops at once, without its hook.
    QurenTestDevice idle;
    idle.SetConnected(true);
    idle.SetName("idle");
    // The device is connected but was never started. StopAcquisition returns true and writes no
    // error line.
    EXPECT_TRUE(idle.StopAcquisition());
    EXPECT_EQ(lines.Count("Error in idle:"), 0u);
}

TEST(QurenInterface, ConnectionCheckScope)
{
    quren_test::LogLines lines;
    QurenTestDevice device;
    device.SetConnected(true);
    // Inside the outermost call the flags are the call's.
    QurenConnectionCheck seen;
    // The hook copies the flags as they stand while StartAcquisition is running.
    device.onCheck = [&seen](QurenTestDevice& d) { seen = d.Check(); };
    EXPECT_FALSE(device.StartAcquisition());
    EXPECT_TRUE(seen.InCall);
    EXPECT_FALSE(seen.Verified);
    EXPECT_FALSE(device.Check().InCall);

    // A nested public call leaves the outer call's flags alone.
    {
        // The test's own scope plays the outermost call, which makes the StartAcquisition below a
        // nested one.
        ConnectionCheckScope outer(device.Check());
        device.Check().Verified = true;
        device.StartAcquisition();
        // The inner call saw the Verified flag that the outer scope had set, and the flag survives
        // the inner call's return.
        EXPECT_TRUE(seen.Verified);
        EXPECT_TRUE(device.Check().InCall);
        EXPECT_TRUE(device.Check().Verified);
    }
    // Leaving the outer scope resets both flags.
    EXPECT_FALSE(device.Check().InCall);
    EXPECT_FALSE(device.Check().Verified);

    // An exception through the outermost scope clears both.
    device.onCheck = [](QurenTestDevice& d) {
        d.Check().Verified = true;
        throw std::runtime_error("service gone");
    };
    EXPECT_THROW(device.StartAcquisition(), std::runtime_error);
    EXPECT_FALSE(device.Check().InCall);
    EXPECT_FALSE(device.Check().Verified);
}

TEST(QurenInterface, TracedFlagReads)
{
    quren_test::LogLines lines;
    // Tracing is switched on before the device is built and before the two reads.
    tav::diag::api::EnableApiCallTrace();
    QurenTestDevice device;
    device.SetConnected(true);
    EXPECT_TRUE(device.isConnected());
    EXPECT_FALSE(device.isAcquiring());
    char address[64];
    // The address is formatted with %p, the same form the trace writes for the This argument.
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(&device));
    for (const auto& [signature, result] : {std::pair<std::string, std::string>{"bool __cdecl tav::api::QurenInterface::isConnected(void)", "1"},
                                           {"bool __cdecl tav::api::QurenInterface::isAcquiring(void)", "0"}})
    {
        SCOPED_TRACE(signature);
        // Each read is expected to yield exactly two lines: the call line and the return line.
        const auto found = lines.Lines(signature, 2);
        ASSERT_EQ(found.size(), 2u);
        std::smatch m;
        // The number after "#APICALL#" is captured so the return line can be matched to its call.
        ASSERT_TRUE(std::regex_search(found[0], m, std::regex("#APICALL#(\\d+)#\\d+#")));
        EXPECT_NE(found[0].find("#" + signature + "# { \"This<tav::api::QurenInterface*>\": \"" + address + "\" }"),
                  std::string::npos)
            << found[0];
        // The return line carries the same number negated, followed by the bool result as "1" or
        // "0".
        EXPECT_NE(found[1].find("#APICALL#-" + m[1].str() + "#" + signature + "# { \"RetType<bool>\": \"" + result +
                                "\" }"),
                  std::string::npos)
            << found[1];
    }
}

} // namespace
