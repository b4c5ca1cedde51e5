// tav_tools::TavFrameToScan on a frame of the largest device resolution,
// 2064 × 1544 (3,186,816 pixels, 90 % of them valid) with normals, colours and
// intensities, without and with an acceptance function, beside
//   - one memcpy of the four maps (the floor: every byte read and written once),
//   - PCL filling an organised pcl::PointCloud<pcl::PointXYZINormal> of the
//     same size from the same maps (invalid pixels NaN, as PCL marks them; the
//     point type has no colour, so PCL copies 6 bytes per pixel less).
// Each iteration converts into a fresh scan (cloud), as a capture does.
// ColoursOutOfRange converts a frame whose colour channels exceed 1024: the
// colour constructor then logs one warning per point (here into a handler
// that drops it, so the console's own cost is not counted).
//   build/bench/FrameConversionBench --benchmark_counters_tabular=true

#include <tavtools/FrameConversion.h>

#include <kitbase/Log.h>

#include <benchmark/benchmark.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int WIDTH = 2064;
constexpr int HEIGHT = 1544;
constexpr size_t PIXELS = size_t(WIDTH) * HEIGHT;

// The same frame for every benchmark of the run. maxChannel above 1024 makes
// colours out of range.
std::shared_ptr<tav::api::Frame> MakeFrame(int maxChannel)
{
    auto frame = std::make_shared<tav::api::Frame>();
    frame->Successful = true;
    const tav::api::QurenSize_<int> size(WIDTH, HEIGHT);
    frame->PointCloud.Resize(size);
    frame->NormalMap.Resize(size);
    frame->TextureRGB.Resize(size);
    frame->Texture.Resize(size);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> channel(maxChannel > 1024 ? 1025 : 0, maxChannel);
    std::bernoulli_distribution invalid(0.1);
    for (size_t n = 0; n < PIXELS; ++n)
    {
        if (!invalid(random))
            frame->PointCloud.Data[n] = {unit(random) * 300.0f, unit(random) * 200.0f,
                                         800.0f + unit(random) * 100.0f};
        frame->NormalMap.Data[n] = {unit(random), unit(random), -1.0f};
        frame->TextureRGB.Data[n] = {(unsigned short)channel(random), (unsigned short)channel(random),
                                     (unsigned short)channel(random)};
        frame->Texture.Data[n].value = float(n % 65536);
    }
    return frame;
}

const tav::api::Frame& Frame()
{
    static const std::shared_ptr<tav::api::Frame> frame = MakeFrame(1024);
    return *frame;
}

tav::api::QurenCalibrationSettings Calibration()
{
    tav::api::QurenCalibrationSettings calibration;
    calibration.CameraMatrix.At(0, 0).value = 2400.0;
    calibration.CameraMatrix.At(1, 1).value = 2400.0;
    calibration.CameraMatrix.At(0, 2).value = 1032.0;
    calibration.CameraMatrix.At(1, 2).value = 772.0;
    calibration.DistortionCoefficients.assign(5, 0.0);
    return calibration;
}

void Counters(benchmark::State& state, uint32_t points)
{
    state.counters["points"] = double(points);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(PIXELS) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void TavFrameToScan(benchmark::State& state)
{
    const tav::api::Frame& frame = Frame();
    const auto calibration = Calibration();
    uint32_t points = 0;
    for (auto _ : state)
    {
        tesk::Scan scan;
        if (!tav_tools::TavFrameToScan(frame, calibration, scan, {}))
            state.SkipWithError("conversion failed");
        points = scan.GetSize();
        benchmark::DoNotOptimize(scan.GetPositions());
    }
    Counters(state, points);
}
BENCHMARK(TavFrameToScan)->Unit(benchmark::kMillisecond);

// The raw scan import's filter: away from the origin in any coordinate.
void TavFrameToScan_Acceptance(benchmark::State& state)
{
    const tav::api::Frame& frame = Frame();
    const auto calibration = Calibration();
    const auto acceptance = [](const glm::vec3& p) {
        const float epsilon = std::numeric_limits<float>::epsilon();
        return !(std::abs(p.x) < epsilon) || !(std::abs(p.y) < epsilon) || !(std::abs(p.z) < epsilon);
    };
    uint32_t points = 0;
    for (auto _ : state)
    {
        tesk::Scan scan;
        if (!tav_tools::TavFrameToScan(frame, calibration, scan, acceptance))
            state.SkipWithError("conversion failed");
        points = scan.GetSize();
        benchmark::DoNotOptimize(scan.GetPositions());
    }
    Counters(state, points);
}
BENCHMARK(TavFrameToScan_Acceptance)->Unit(benchmark::kMillisecond);

void Memcpy_Maps(benchmark::State& state)
{
    const tav::api::Frame& frame = Frame();
    const size_t bytes[4] = {
        PIXELS * sizeof(tav::api::Point3<float>), PIXELS * sizeof(tav::api::Point3<float>),
        PIXELS * sizeof(tav::api::ColorRGB<unsigned short>), PIXELS * sizeof(tav::api::Scalar<float>)};
    const void* sources[4] = {frame.PointCloud.Data, frame.NormalMap.Data, frame.TextureRGB.Data,
                              frame.Texture.Data};
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Fresh, uninitialised buffers, as the scan's are.
            std::unique_ptr<char[]> target(new char[bytes[i]]);
            std::memcpy(target.get(), sources[i], bytes[i]);
            benchmark::DoNotOptimize(target.get());
            benchmark::ClobberMemory();
        }
    }
    Counters(state, uint32_t(PIXELS));
}
BENCHMARK(Memcpy_Maps)->Unit(benchmark::kMillisecond);

void Pcl_OrganisedCloud(benchmark::State& state)
{
    const tav::api::Frame& frame = Frame();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t points = 0;
    for (auto _ : state)
    {
        pcl::PointCloud<pcl::PointXYZINormal> cloud(WIDTH, HEIGHT);
        cloud.is_dense = false;
        uint32_t valid = 0;
        for (size_t n = 0; n < PIXELS; ++n)
        {
            const auto& p = frame.PointCloud.Data[n];
            pcl::PointXYZINormal& out = cloud[n];
            if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f)
            {
                out.x = out.y = out.z = nan;
                out.normal_x = out.normal_y = out.normal_z = nan;
                out.intensity = 0.0f;
                continue;
            }
            const auto& normal = frame.NormalMap.Data[n];
            out.x = p.x;
            out.y = p.y;
            out.z = p.z;
            out.normal_x = normal.x;
            out.normal_y = normal.y;
            out.normal_z = normal.z;
            out.intensity = float(frame.Texture.Data[n].value / 65535.0);
            ++valid;
        }
        points = valid;
        benchmark::DoNotOptimize(cloud.points.data());
    }
    Counters(state, points);
}
BENCHMARK(Pcl_OrganisedCloud)->Unit(benchmark::kMillisecond);

class DroppingHandler : public ulog::LogHandler
{
public:
    void AddMessage(utils::LogEntry::Type, ulog::Category, const std::string&, const std::string&) override
    {
        ++count;
    }
    size_t count = 0;
};

void TavFrameToScan_ColoursOutOfRange(benchmark::State& state)
{
    static const std::shared_ptr<tav::api::Frame> frame = MakeFrame(4096);
    const auto calibration = Calibration();
    auto handler = std::make_shared<DroppingHandler>();
    ulog::InstallHandler(handler);
    uint32_t points = 0;
    for (auto _ : state)
    {
        tesk::Scan scan;
        if (!tav_tools::TavFrameToScan(*frame, calibration, scan, {}))
            state.SkipWithError("conversion failed");
        points = scan.GetSize();
        benchmark::DoNotOptimize(scan.GetPositions());
    }
    ulog::UninstallHandler(handler);
    Counters(state, points);
    state.counters["warnings/iter"] = double(handler->count) / double(state.iterations());
}
BENCHMARK(TavFrameToScan_ColoursOutOfRange)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
