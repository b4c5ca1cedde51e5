// The PLY export of frames, read back by a Python reader of its own (numpy)
// and by Open3D, and its failures: nothing half-written is ever left where a
// user's file was.
#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/diagnostics/StringHelpers.h>

#include "ChildRun.h"
#include "LogCapture.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tav::api::ColorRGB;
using tav::api::Frame;
using tav::api::Mat2D;
using tav::api::Point3;
using tav::api::QurenSize_;
using tav::api::Scalar;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Flags
{
    bool binary = true;
    bool normalize = false;
    bool pointCloud = false;
    bool normals = false;
    bool depthMap = false;
    bool texture = false;
    bool confidenceMap = false;
    bool unordered = false;
    bool frameParameters = false;
    bool eventMap = false;
};

Flags AllMaps()
{
    Flags f;
    f.pointCloud = f.normals = f.depthMap = f.texture = f.confidenceMap = f.eventMap = true;
    return f;
}

bool Save(const Frame& frame, const std::string& path, const Flags& f)
{
    return frame.SaveAsPly(path, f.binary, f.normalize, f.pointCloud, f.normals, f.depthMap, f.texture,
                           f.confidenceMap, f.unordered, f.frameParameters, f.eventMap);
}

struct CameraLists
{
    std::vector<float> matrix;
    std::vector<float> distortion;
    std::vector<float> resolution;
    std::vector<float> binning;
};

bool SaveWide(const Frame& frame, const std::wstring& path, const Flags& f, const CameraLists& lists)
{
    return frame.SaveAsPly(path, f.binary, f.normalize, f.pointCloud, f.normals, f.depthMap, f.texture,
                           f.confidenceMap, f.unordered, lists.matrix, lists.distortion, lists.resolution,
                           lists.binning, f.frameParameters, f.eventMap);
}

template <typename T>
void Fill(Mat2D<T>& map, int width, int height, const std::function<T(int, int)>& value)
{
    map.Resize(QurenSize_<int>(width, height));
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            map.At(row, col) = value(row, col);
}

// Deterministic values with spread, a few NaN and zero points among them.
void FillPoints(Mat2D<Point3<float>>& map, int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-500.0f, 500.0f);
    Fill<Point3<float>>(map, width, height, [&](int row, int col) {
        if ((row * width + col) % 11 == 3)
            return Point3<float>{0.0f, 0.0f, 0.0f};
        if ((row * width + col) % 13 == 5)
            return Point3<float>{kNaN, 1.0f, 2.0f};
        return Point3<float>{value(random), value(random), value(random)};
    });
}

void FillScalars(Mat2D<Scalar<float>>& map, int width, int height, unsigned seed, float low, float high)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(low, high);
    Fill<Scalar<float>>(map, width, height, [&](int, int) { return Scalar<float>{value(random)}; });
}

void FillColours(Mat2D<ColorRGB<unsigned short>>& map, int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 4095);
    Fill<ColorRGB<unsigned short>>(map, width, height, [&](int, int) {
        return ColorRGB<unsigned short>{static_cast<unsigned short>(value(random)),
                                        static_cast<unsigned short>(value(random)),
                                        static_cast<unsigned short>(value(random))};
    });
}

void SetParameters(Frame& frame, bool withCamera)
{
    tav::api::FrameInfo& info = frame.Info;
    info.SensorPosition = {1.5, -2.25, 300.125};
    info.SensorXAxis = {0.0, 1.0, 0.0};
    info.SensorYAxis = {-1.0, 0.0, 0.0};
    info.SensorZAxis = {0.0, 0.0, 1.0};
    info.FrameIndex = 4000000000u;
    info.FrameTimestamp = 12345.678;
    info.FrameDuration = 0.25;
    info.FrameComputationDuration = 0.125;
    info.FrameTransferDuration = 0.0625;
    // Only the low 32 bits are written, as a signed value.
    info.TotalScanCount = 0x180000001LL;
    info.CameraBinning = QurenSize_<int>(2, 4);
    if (withCamera)
    {
        info.CameraMatrix.Resize(QurenSize_<int>(3, 3));
        for (int i = 0; i < 9; ++i)
            info.CameraMatrix.At(i / 3, i % 3).value = 1000.5 + i * 0.1;
        info.DistortionCoefficients = {0.1, -0.2, 0.003, 0.0004, -0.5};
    }
}

template <typename T>
void Dump(std::ostream& meta, const std::string& folder, const char* name, const Mat2D<T>& map)
{
    if (map.ElementCount == 0)
        return;
    meta << "map " << name << " " << map.Size.Height << " " << map.Size.Width << "\n";
    quren_test::WriteFile(folder + "/" + name + ".raw",
                          std::string(reinterpret_cast<const char*>(map.Data), map.ElementCount * sizeof(T)));
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Numbers(const std::vector<float>& values)
{
    std::string text;
    for (const float v : values)
        text += " " + Number(v);
    return text;
}

// The frame's maps and what the export was asked for, for the Python checker.
void DumpCase(const std::string& folder, const Frame& frame, const Flags& f, bool wide, const CameraLists& lists,
              const std::vector<std::string>& files, const char* expectScale)
{
    std::ostringstream meta;
    const QurenSize_<int> resolution = frame.GetResolution();
    meta << "resolution " << resolution.Width << " " << resolution.Height << "\n";
    const std::pair<const char*, bool> flags[] = {
        {"normalize", f.normalize}, {"pointCloud", f.pointCloud},     {"normals", f.normals},
        {"depthMap", f.depthMap},   {"texture", f.texture},           {"confidenceMap", f.confidenceMap},
        {"unordered", f.unordered}, {"frameParameters", f.frameParameters}, {"eventMap", f.eventMap}};
    for (const auto& flag : flags)
        meta << "flag " << flag.first << " " << (flag.second ? 1 : 0) << "\n";
    Dump(meta, folder, "pointcloud", frame.PointCloud);
    Dump(meta, folder, "normals", frame.NormalMap);
    Dump(meta, folder, "depth", frame.DepthMap);
    Dump(meta, folder, "confidence", frame.ConfidenceMap);
    Dump(meta, folder, "texture", frame.Texture);
    Dump(meta, folder, "rgb", frame.TextureRGB);
    Dump(meta, folder, "event", frame.EventMap);
    const tav::api::FrameInfo& info = frame.Info;
    meta << "pose";
    for (const auto* p : {&info.SensorPosition, &info.SensorXAxis, &info.SensorYAxis, &info.SensorZAxis})
        meta << " " << Number(static_cast<float>(p->x)) << " " << Number(static_cast<float>(p->y)) << " "
             << Number(static_cast<float>(p->z));
    meta << "\nparams " << info.FrameIndex << " " << Number(static_cast<float>(info.FrameTimestamp)) << " "
         << Number(static_cast<float>(info.FrameDuration)) << " "
         << Number(static_cast<float>(info.FrameComputationDuration)) << " "
         << Number(static_cast<float>(info.FrameTransferDuration)) << " " << info.TotalScanCount << "\n";
    meta << "source " << (wide ? "wide" : "narrow") << "\n";
    meta << "camera_matrix " << info.CameraMatrix.Size.Height << " " << info.CameraMatrix.Size.Width;
    for (size_t i = 0; i < info.CameraMatrix.ElementCount; ++i)
        meta << " " << Number(static_cast<float>(info.CameraMatrix.Data[i].value));
    meta << "\ndistortion";
    for (const double d : info.DistortionCoefficients)
        meta << " " << Number(static_cast<float>(d));
    meta << "\nbinning " << info.CameraBinning.Width << " " << info.CameraBinning.Height << "\n";
    meta << "list_cm" << Numbers(lists.matrix) << "\nlist_dm" << Numbers(lists.distortion) << "\nlist_res"
         << Numbers(lists.resolution) << "\nlist_bin" << Numbers(lists.binning) << "\n";
    if (expectScale != nullptr)
        meta << "expect_scale " << expectScale << "\n";
    for (const std::string& file : files)
        meta << "ply " << file << "\n";
    quren_test::WriteFile(folder + "/meta.txt", meta.str());
}

struct ExportCase
{
    const char* name = "";
    std::function<void(Frame&)> build;
    Flags flags;
    bool wide = false;
    CameraLists lists;
    bool ascii = true;               // also an ascii export besides the binary one
    const char* expectScale = nullptr; // the texture scale the case is about
};

std::vector<ExportCase> ExportCases()
{
    std::vector<ExportCase> cases;
    auto add = [&](const char* name, std::function<void(Frame&)> build, Flags flags) -> ExportCase& {
        ExportCase c;
        c.name = name;
        c.build = std::move(build);
        c.flags = flags;
        cases.push_back(std::move(c));
        return cases.back();
    };
    Flags f;

    // A texture is asked for but absent: positions only.
    f = Flags();
    f.pointCloud = f.texture = true;
    add("point_cloud_only", [](Frame& fr) { FillPoints(fr.PointCloud, 7, 5, 1); }, f);

    auto allMaps = [](Frame& fr) {
        FillPoints(fr.PointCloud, 8, 6, 2);
        FillPoints(fr.NormalMap, 8, 6, 3);
        FillScalars(fr.DepthMap, 8, 6, 4, -10.0f, 900.0f);
        FillScalars(fr.ConfidenceMap, 8, 6, 5, 0.0f, 1.0f);
        FillScalars(fr.Texture, 8, 6, 6, 0.0f, 1000.0f);
        FillColours(fr.TextureRGB, 8, 6, 7);
        FillScalars(fr.EventMap, 8, 6, 8, -3.0f, 3.0f);
    };
    f = AllMaps();
    f.normalize = true;
    f.frameParameters = true;
    add("all_maps_colour", [&](Frame& fr) { allMaps(fr); SetParameters(fr, true); }, f);

    f = AllMaps();
    add("all_maps_unscaled", allMaps, f);

    f = Flags();
    f.pointCloud = f.texture = true;
    f.normalize = true;
    add("intensity_gradient", [](Frame& fr) {
        FillPoints(fr.PointCloud, 150, 90, 9);
        Fill<Scalar<float>>(fr.Texture, 150, 90, [](int row, int col) { return Scalar<float>{row * 3.0f + col * 0.5f}; });
    }, f);

    f = Flags();
    f.texture = true;
    f.normalize = true;
    add("intensity_uniform", [](Frame& fr) {
        Fill<Scalar<float>>(fr.Texture, 100, 80, [](int, int) { return Scalar<float>{37.25f}; });
    }, f);

    // Nine samples: scale 1; values past 255 saturate, negative ones keep
    // their low 8 bits.
    add("intensity_few_samples", [](Frame& fr) {
        const float values[] = {0.0f, 3.7f, 254.9f, 255.0f, 300.0f, -5.0f, 128.5f, 1.0f, 77.0f};
        Fill<Scalar<float>>(fr.Texture, 3, 3, [&](int row, int col) { return Scalar<float>{values[row * 3 + col]}; });
    }, f).expectScale = "1";

    f = Flags();
    f.texture = f.pointCloud = true;
    f.normalize = true;
    add("colour_scaled", [](Frame& fr) {
        FillPoints(fr.PointCloud, 120, 100, 10);
        FillColours(fr.TextureRGB, 120, 100, 11);
    }, f);

    // 1000 valid depths among NaN, zero and negative ones.
    auto sparse = [](Frame& fr) {
        FillPoints(fr.PointCloud, 640, 480, 12);
        Fill<Scalar<float>>(fr.DepthMap, 640, 480, [](int row, int col) {
            const int i = row * 640 + col;
            if (i % 307 == 0 && i / 307 < 1000)
                return Scalar<float>{100.0f + static_cast<float>(i % 1000)};
            switch (i % 5)
            {
            case 0: return Scalar<float>{kNaN};
            case 1: return Scalar<float>{-1.0f};
            default: return Scalar<float>{0.0f};
            }
        });
    };
    f = Flags();
    f.pointCloud = f.depthMap = true;
    f.unordered = true;
    add("unordered_by_depth", sparse, f);
    f.unordered = false;
    add("ordered_same_frame", sparse, f).ascii = false;

    f = Flags();
    f.pointCloud = true;
    f.unordered = true;
    add("unordered_by_points", [](Frame& fr) { FillPoints(fr.PointCloud, 30, 20, 13); }, f);

    f = Flags();
    f.pointCloud = true;
    f.frameParameters = true;
    add("parameters_without_camera", [](Frame& fr) {
        FillPoints(fr.PointCloud, 4, 3, 14);
        SetParameters(fr, false);
    }, f);

    f = Flags();
    f.pointCloud = f.normals = true;
    f.frameParameters = true;
    ExportCase& wide = add("wide_path", [](Frame& fr) {
        FillPoints(fr.PointCloud, 5, 4, 15);
        FillPoints(fr.NormalMap, 5, 4, 16);
        SetParameters(fr, true);
    }, f);
    wide.wide = true;
    // Five coefficients: the rest of the fourteen are written as 0.
    wide.lists = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0.5f, -0.25f, 0.125f, 1e-3f, 2e-4f}, {1280, 1024}, {1, 2}};

    ExportCase& wideEmpty = add("wide_path_no_lists", [](Frame& fr) {
        FillPoints(fr.PointCloud, 3, 2, 17);
        SetParameters(fr, true);
    }, f);
    wideEmpty.wide = true;

    // Textures far from scanner shapes, NaN samples and a black texture.
    f = Flags();
    f.texture = true;
    f.normalize = true;
    add("texture_20000_by_1", [](Frame& fr) { FillScalars(fr.Texture, 20000, 1, 18, 0.0f, 500.0f); }, f).ascii =
        false;
    add("texture_1_by_20000", [](Frame& fr) { FillScalars(fr.Texture, 1, 20000, 19, 0.0f, 500.0f); }, f).ascii =
        false;
    add("texture_with_nan", [](Frame& fr) {
        FillScalars(fr.Texture, 120, 100, 20, 0.0f, 400.0f);
        for (int i = 0; i < 12000; i += 3)
            fr.Texture.At(i / 120, i % 120).value = kNaN;
    }, f);
    // Bright pixels below the percentile: the scale stays 1.
    add("texture_black", [](Frame& fr) {
        Fill<Scalar<float>>(fr.Texture, 100, 100, [](int row, int col) {
            return Scalar<float>{row == 50 && col < 20 ? 100.0f : 0.0f};
        });
    }, f).expectScale = "1";
    return cases;
}

TEST(FramePly, ExportsReadBackByIndependentReaders)
{
    const std::string root = quren_test::ScratchFolder();
    std::string folders;
    int files = 0;
    for (const ExportCase& c : ExportCases())
    {
        const std::string folder = root + "/" + c.name;
        fs::create_directories(folder);
        Frame frame;
        c.build(frame);
        std::vector<std::string> written;
        for (const bool binary : {true, false})
        {
            if (!binary && !c.ascii)
                continue;
            Flags flags = c.flags;
            flags.binary = binary;
            const std::string name = binary ? "binary" : "ascii";
            bool ok = false;
            std::string path;
            if (c.wide)
            {
                const std::wstring widePath = std::wstring(folder.begin(), folder.end()) +
                                              L"/Aufnahme_\u00e4\u00f6\u00fc_\u6f22\u5b57_" +
                                              std::wstring(name.begin(), name.end()) + L".ply";
                path = tav::WideToUtf8(widePath);
                ok = SaveWide(frame, widePath, flags, c.lists);
            }
            else
            {
                path = folder + "/" + name + ".ply";
                ok = Save(frame, path, flags);
            }
            EXPECT_TRUE(ok) << c.name << " " << name;
            EXPECT_TRUE(fs::exists(path)) << path;
            written.push_back(path);
            ++files;
        }
        DumpCase(folder, frame, c.flags, c.wide, c.lists, written, c.expectScale);
        folders += " " + quren_test::ShellQuote(folder);
    }
    int status = -1;
    const std::string output =
        quren_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/frame_ply_check.py" + folders + " 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("checked " + std::to_string(files) + " files"), std::string::npos) << output;
}

std::string Header(const std::string& path)
{
    const std::string bytes = quren_test::ReadFile(path);
    const size_t end = bytes.find("end_header\n");
    return end == std::string::npos ? bytes.substr(0, 2000) : bytes.substr(0, end + 11);
}

TEST(FramePly, HeaderTexts)
{
    Frame frame;
    FillPoints(frame.PointCloud, 4, 2, 1);
    FillPoints(frame.NormalMap, 4, 2, 2);
    FillScalars(frame.DepthMap, 4, 2, 3, 1.0f, 2.0f);
    FillScalars(frame.ConfidenceMap, 4, 2, 4, 0.0f, 1.0f);
    FillScalars(frame.Texture, 4, 2, 5, 0.0f, 1.0f);
    FillScalars(frame.EventMap, 4, 2, 6, 0.0f, 1.0f);
    SetParameters(frame, true);
    const std::string folder = quren_test::ScratchFolder();

    const std::string floats = "property float ";
    std::string elements = "element vertex 8\n";
    for (const char* p : {"x", "y", "z", "nx", "ny", "nz"})
        elements += floats + p + "\n";
    elements += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    for (const char* p : {"Texture32", "Depth32", "Confidence32", "Event32"})
        elements += floats + p + "\n";
    elements += "element camera 1\n";
    for (const char* p : {"view_px", "view_py", "view_pz", "x_axisx", "x_axisy", "x_axisz", "y_axisx", "y_axisy",
                          "y_axisz", "z_axisx", "z_axisy", "z_axisz"})
        elements += floats + p + "\n";
    elements += "element quren_frame_params 1\nproperty uint32 frame_width\nproperty uint32 frame_height\n"
                "property uint32 frame_index\nproperty float frame_start_time\nproperty float frame_duration\n"
                "property float frame_computation_duration\nproperty float frame_transfer_duration\n"
                "property int32 total_scan_count\nelement camera_matrix 1\n";
    for (int i = 0; i < 9; ++i)
        elements += floats + "cm" + std::to_string(i) + "\n";
    elements += "element distortion_matrix 1\n";
    for (int i = 0; i < 14; ++i)
        elements += floats + "dm" + std::to_string(i) + "\n";
    elements += "element camera_resolution 1\nproperty float width\nproperty float height\n"
                "element frame_binning 1\nproperty float horizontal\nproperty float vertical\nend_header\n";

    Flags f = AllMaps();
    f.frameParameters = true;
    for (const bool binary : {true, false})
    {
        f.binary = binary;
        const std::string path = folder + (binary ? "/b.ply" : "/a.ply");
        ASSERT_TRUE(Save(frame, path, f));
        EXPECT_EQ(Header(path), std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                                    " 1.0\nobj_info Tarvesko PLY PointCloud (Width = 4; Height = 2Ordered)\n" +
                                    elements);
    }

    // Unordered: the other description form.
    f = Flags();
    f.pointCloud = true;
    f.unordered = true;
    ASSERT_TRUE(Save(frame, folder + "/u.ply", f));
    EXPECT_EQ(Header(folder + "/u.ply"),
              "ply\nformat binary_little_endian 1.0\nobj_info Tarvesko PLY PointCloud (Width = 4; Height = "
              "2; Unordered)\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\nend_header\n");
}

TEST(FramePly, RequestedMapsMustHoldData)
{
    struct Row
    {
        const char* name;
        Flags flags;
        const char* message; // null: no message
        bool result;
    };
    Flags pointAndDepth;
    pointAndDepth.pointCloud = pointAndDepth.depthMap = true;
    Flags none;
    Flags everything = AllMaps();
    Flags textureOnly;
    textureOnly.texture = true;
    const std::vector<Row> rows = {
        {"missing", pointAndDepth, "Unable to save PLY: point cloud missing: depth map missing", false},
        {"nothing", none, nullptr, false},
        {"all", everything, nullptr, true},
        {"texture", textureOnly, nullptr, true},
    };
    const std::string folder = quren_test::ScratchFolder();
    quren_test::LogCapture log(folder + "/console.txt");
    Frame frame;
    FillScalars(frame.Texture, 3, 2, 1, 0.0f, 1.0f);
    for (const Row& row : rows)
    {
        const std::string path = folder + "/" + row.name + ".ply";
        EXPECT_EQ(Save(frame, path, row.flags), row.result) << row.name;
        EXPECT_EQ(fs::exists(path), row.result) << row.name;
    }
    const std::string text = log.Text();
    const std::regex warning(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Warning: Unable to save PLY: point cloud missing: depth map missing\n)"
        R"(File: \S*FramePlyExport\.cpp\nFunction: tav::api::Frame::canSavePLY\nLine: \d+\n\n)");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(text, match, warning)) << text;
    size_t count = 0;
    for (size_t at = text.find("Unable to save PLY"); at != std::string::npos; at = text.find("Unable to save PLY", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << text;
}

// Files of a folder, for the check that no temporary file is left behind.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FramePly, RefusedExportsLeaveTheExistingFile)
{
    struct Row
    {
        const char* name;
        std::function<void(Frame&)> build;
        CameraLists lists;
        const char* message;
    };
    Flags f;
    f.pointCloud = f.normals = f.texture = f.eventMap = true;
    f.frameParameters = true;
    auto points = [](Frame& fr) { FillPoints(fr.PointCloud, 4, 3, 1); };
    const CameraLists good = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {4, 3}, {1, 1}};
    const std::vector<Row> rows = {
        // The normal map is requested and present, but the main maps are of
        // different sizes.
        {"zero resolution",
         [](Frame& fr) {
             FillPoints(fr.PointCloud, 4, 3, 1);
             FillPoints(fr.NormalMap, 4, 3, 1);
             FillScalars(fr.DepthMap, 3, 4, 2, 1.0f, 2.0f);
         },
         good, "Warning: SaveAsPly with zero resolution"},
        {"normal map size",
         [](Frame& fr) {
             FillPoints(fr.PointCloud, 4, 3, 1);
             FillPoints(fr.NormalMap, 3, 4, 2);
         },
         good, "Warning: SaveAsPly: the normal map is 3 x 4, the frame 4 x 3"},
        {"colour texture size",
         [](Frame& fr) {
             FillPoints(fr.PointCloud, 4, 3, 1);
             FillColours(fr.TextureRGB, 2, 2, 2);
         },
         good, "Warning: SaveAsPly: the colour texture is 2 x 2, the frame 4 x 3"},
        {"event map size",
         [](Frame& fr) {
             FillPoints(fr.PointCloud, 4, 3, 1);
             FillScalars(fr.EventMap, 40, 30, 2, 0.0f, 1.0f);
         },
         good, "Warning: SaveAsPly: the event map is 40 x 30, the frame 4 x 3"},
        {"camera matrix", points, {{1, 2, 3, 4}, {}, {4, 3}, {1, 1}},
         "Warning: SaveAsPly: the camera matrix holds 4 values, 9 expected"},
        {"distortion", points, {{}, std::vector<float>(15, 0.5f), {}, {}},
         "Warning: SaveAsPly: the distortion list holds 15 values, at most 14 expected"},
        {"resolution", points, {{}, {}, {4, 3, 1}, {}},
         "Warning: SaveAsPly: the camera resolution holds 3 values, 2 expected"},
        {"binning", points, {{}, {}, {}, {2}}, "Warning: SaveAsPly: the frame binning holds 1 values, 2 expected"},
        // The writer refuses an index past uint32 after the body has begun.
        {"frame index",
         [](Frame& fr) {
             FillPoints(fr.PointCloud, 4, 3, 1);
             fr.Info.FrameIndex = 1ull << 32;
         },
         good, "Warning: SaveAsPly can't add property on source code lines "},
    };
    const std::string root = quren_test::ScratchFolder();
    quren_test::LogCapture log(root + "/console.txt");
    const std::string previous = "an earlier export the user keeps\n";
    int n = 0;
    for (const Row& row : rows)
    {
        const std::string folder = root + "/" + std::to_string(n++);
        fs::create_directories(folder);
        const std::string path = folder + "/frame.ply";
        quren_test::WriteFile(path, previous);
        Frame frame;
        row.build(frame);
        EXPECT_FALSE(SaveWide(frame, std::wstring(path.begin(), path.end()), f, row.lists)) << row.name;
        EXPECT_EQ(quren_test::ReadFile(path), previous) << row.name;
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"frame.ply"}) << row.name;
        EXPECT_EQ(log.WaitCount(row.message, 1), 1) << row.name;
    }
    // The failed calls are named by number, each followed by a comma.
    const std::regex lines(R"(can't add property on source code lines (\d+,)+\n)");
    const std::string text = log.Text(0);
    EXPECT_TRUE(std::regex_search(text, lines)) << text;
}

TEST(FramePly, FilesThatCannotBeMade)
{
    const std::string folder = quren_test::ScratchFolder();
    quren_test::LogCapture log(folder + "/console.txt");
    Frame frame;
    FillPoints(frame.PointCloud, 4, 3, 1);
    Flags f;
    f.pointCloud = true;

    const std::string missing = folder + "/no such folder/frame.ply";
    EXPECT_FALSE(Save(frame, missing, f));
    EXPECT_EQ(log.WaitCount("Error: Unable to create file \"" + missing + "\": No such file or directory", 1), 1);

    // A folder at the path: the export is written beside it, then cannot
    // take its place.
    const std::string sub = folder + "/taken";
    fs::create_directories(sub + "/inside");
    EXPECT_FALSE(Save(frame, sub, f));
    EXPECT_EQ(log.WaitCount("Error: Unable to create file \"" + sub + "\": Is a directory", 1), 1);
    EXPECT_TRUE(fs::is_directory(sub + "/inside"));

    // A lone surrogate does not convert: nothing is made.
    const std::string wideFolder = folder + "/wide";
    fs::create_directories(wideFolder);
    std::wstring bad(wideFolder.begin(), wideFolder.end());
    bad += L"/frame_";
    bad += static_cast<wchar_t>(0xD800);
    bad += L".ply";
    EXPECT_FALSE(SaveWide(frame, bad, f, {}));
    EXPECT_EQ(log.WaitCount("Error: Unable to create file \"" + wideFolder + "/frame_.ply\": Conversion failed", 1),
              1);
    EXPECT_TRUE(Entries(wideFolder).empty());
    std::wstring beyond(wideFolder.begin(), wideFolder.end());
    beyond += L"/x";
    beyond += static_cast<wchar_t>(0x110000);
    EXPECT_FALSE(SaveWide(frame, beyond, f, {}));
    EXPECT_TRUE(Entries(wideFolder).empty());
    EXPECT_THROW(tav::WideToUtf8(bad), std::runtime_error);
    EXPECT_EQ(tav::WideToUtf8(L"\u00e4\u6f22\U0001F600"), "\xc3\xa4\xe6\xbc\xa2\xf0\x9f\x98\x80");

    // Beside the folder listing: no temporary file was left anywhere.
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"console.txt", "taken", "wide"}));
}

TEST(FramePly, ReplacedFileKeepsItsMode)
{
    const std::string folder = quren_test::ScratchFolder();
    const std::string path = folder + "/frame.ply";
    quren_test::WriteFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    Frame frame;
    FillPoints(frame.PointCloud, 4, 3, 1);
    Flags f;
    f.pointCloud = true;
    ASSERT_TRUE(Save(frame, path, f));
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Header(path).rfind("ply\n", 0), 0u);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"frame.ply"});
}

// The file grows past the size limit only when the writer's buffer is
// flushed at close: only closing fails, and that is a failed export.
TEST(FramePly, FailedCloseIsAFailure)
{
    const std::string folder = quren_test::ScratchFolder();
    const std::string path = folder + "/frame.ply";
    const std::string previous = "an earlier export the user keeps\n";
    quren_test::WriteFile(path, previous);
    // The child's own log files go elsewhere, so the folder holds only the
    // export's path.
    quren_test::ChildOptions options;
    options.env.emplace("TAV_LOG_FILES_DIR", quren_test::ScratchFolder("logs"));
    const auto result = quren_test::RunChild(QUREN_TEST_PROGRAM_PlyExportChild, {path}, options);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("result=0"), std::string::npos) << result.out << result.err;
    EXPECT_EQ(quren_test::ReadFile(path), previous);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"frame.ply"});
}

} // namespace
