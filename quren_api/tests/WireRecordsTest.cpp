// The wire records' archive bytes against reference types written here from
// the record tables, their version gates and defaults, the per-thread
// registry, registration at load and reading of cut archives.

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/extended_type_info_typeid.hpp>
#include <boost/serialization/void_cast.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <quren_api/Common/InterprocessTools/FrameTransferRecords.h>
#include <quren_api/Common/InterprocessTools/WireRecordTypes.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace tav::api;
using boost::archive::binary_iarchive;
using boost::archive::binary_oarchive;
using tav::Interprocess::BoostSerializable;

// Serializes one value into a fresh binary archive and returns the bytes. Both the records under
// test and the reference types go through this helper, so two equal strings mean byte-identical
// archives, archive header included.
template <class T> std::string Write(const T& value)
{
    std::ostringstream stream;
    {
        // The archive lives only in this inner scope. It is finished and destroyed before the
        // stream's contents are taken below.
        binary_oarchive archive(stream);
        archive << value;
    }
    return stream.str();
}

// Reads one value from bytes in the form Write produces. Boost reports malformed or short input by
// throwing archive_exception, and the cut-archive and lying-count tests rely on that.
template <class T> void Read(const std::string& bytes, T& value)
{
    std::istringstream stream(bytes);
    // Constructing the input archive already reads the archive header. An empty or very short
    // string therefore fails here, before any record field is touched.
    binary_iarchive archive(stream);
    archive >> value;
}

// ---- Reference writers: one type per record or value type, each with its
// own body, class version and an empty nested base of version 0.
struct RefBase
{
    // Writes nothing itself. Serialized as a base, it still makes Boost put its class information
    // (version 0) into the archive the first time it appears. That is how a Ref with base = true
    // reproduces a record whose form starts with an empty base part.
    template <class A> void serialize(A&, unsigned int) {}
};

using Body = std::function<void(binary_oarchive&)>;

// Each Tag makes a distinct C++ type, so Boost gives every reference type its own class entry, and
// V is its class version. Reusing a tag, as the text helpers do for enum texts, makes two uses the
// same class, so its class information is written only once per archive.
template <int Tag, int V = 0> struct Ref : RefBase
{
    // Writes the fields in archive order. It takes a binary_oarchive, so a Ref can only be
    // written, never read back.
    Body body;
    // False for value structures, which carry no base part. Their bytes are then only Boost's
    // class information for this Ref, followed by whatever the body writes.
    bool base = true;
    template <class A> void serialize(A& ar, unsigned int)
    {
        // The base part precedes the fields, matching the order Boost uses when a record
        // serializes its base first.
        if (base)
            ar & boost::serialization::base_object<RefBase>(*this);
        body(ar);
    }
};

} // namespace

namespace boost::serialization {
// Makes Boost report V as the class version of Ref<Tag, V>, which is the number written in its
// class information. Without this specialization every Ref would write the default version 0.
template <int Tag, int V> struct version<Ref<Tag, V>>
{
    typedef mpl::int_<V> type;
    typedef mpl::integral_c_tag tag;
    BOOST_STATIC_CONSTANT(int, value = version::type::value);
};
} // namespace boost::serialization

namespace {

// Builds a Ref from a body. The tag and the version must be given explicitly because they cannot
// be deduced from the lambda.
template <int Tag, int V = 0> Ref<Tag, V> R(Body body, bool base = true)
{
    Ref<Tag, V> r;
    r.body = std::move(body);
    r.base = base;
    return r;
}

// Value structures: no base part.
Ref<100> P3d(Point3<double> p)
{
    // Coordinates x, y, z in that order. The point is captured by value, so the Ref stays valid
    // after the argument is gone.
    return R<100>([p](binary_oarchive& ar) { ar & p.x& p.y& p.z; }, false);
}
// Same layout as P3d, but with float coordinates and its own tag. Float points and double points
// are therefore separate classes in an archive.
Ref<101> P3f(Point3<float> p)
{
    return R<101>([p](binary_oarchive& ar) { ar & p.x& p.y& p.z; }, false);
}
Ref<102> Sc(double v)
{
    return R<102>([v](binary_oarchive& ar) { ar & v; }, false);
}
// Width then height as plain ints, with no base part. Matrix values start with this size, and a
// non-positive side must read back as an empty matrix.
Ref<103> Sz(int w, int h)
{
    return R<103>([w, h](binary_oarchive& ar) { ar & w& h; }, false);
}
// The minimum corner, then the maximum corner, each written as a nested point value.
Ref<104> Vol(AxisVolume<double> v)
{
    return R<104>([v](binary_oarchive& ar) { ar & P3d(v.min) & P3d(v.max); }, false);
}
// The plane's normal travels as a nested point value, followed by the offset d. For example, the
// plane {1, 0, 0, -5} writes the point (1, 0, 0) and then -5.
Ref<105> Pl(Plane<double> p)
{
    return R<105>([p](binary_oarchive& ar) { ar & P3d({p.x, p.y, p.z}) & p.d; }, false);
}
Ref<106> Geo(const ProjectionGeometry_64f& g)
{
    return R<106>(
        [g](binary_oarchive& ar) {
            // The origin and the four tangential vectors come first, in this order, before either
            // contour list.
            ar & P3d(g.Origin) & P3d(g.TopLeftTangentialVector) & P3d(g.TopRightTangentialVector) &
                P3d(g.BottomLeftTangentialVector) & P3d(g.BottomRightTangentialVector);
            // The contour points are copied into vectors of point references so that Boost frames
            // them as collections, with an element count and an item version before the points.
            // The byte comparison then checks that the record uses the same framing.
            std::vector<Ref<100>> top, bottom;
            for (const auto& p : g.TopContourPoints)
                top.push_back(P3d(p));
            for (const auto& p : g.BottomContourPoints)
                bottom.push_back(P3d(p));
            ar & top& bottom;
        },
        false);
}
// The size comes first, then every element in row order, with no element count. The matrix is
// captured by reference, so the Ref must be written while the matrix lives. Every caller in this
// test writes it within the same expression.
Ref<107> MatP3f(const Mat2D<Point3<float>>& m)
{
    return R<107>(
        [&m](binary_oarchive& ar) {
            ar & Sz(m.Size.Width, m.Size.Height);
            // Rows are the outer loop. For a map 3 wide and 2 high, the order is (0,0), (0,1),
            // (0,2), (1,0), (1,1), (1,2), with At taking the row first.
            for (int r = 0; r < m.Size.Height; ++r)
                for (int c = 0; c < m.Size.Width; ++c)
                    ar & P3f(m.At(r, c));
        },
        false);
}
// Same layout as MatP3f, but each element is a one-double scalar value rather than a point.
Ref<108> MatSc(const Mat2D<Scalar<double>>& m)
{
    return R<108>(
        [&m](binary_oarchive& ar) {
            ar & Sz(m.Size.Width, m.Size.Height);
            for (int r = 0; r < m.Size.Height; ++r)
                for (int c = 0; c < m.Size.Width; ++c)
                    ar & Sc(m.At(r, c).value);
        },
        false);
}

// A text record with its base part. The tag chooses which text type it stands for, so every place
// that writes, for example, a coding strategy shares one class.
template <int Tag> Ref<Tag> Txt(const std::string& text)
{
    return R<Tag>([text](binary_oarchive& ar) { ar & text; });
}

// Records, unlike value structures, carry the base part. Width and then height follow it.
Ref<17> SizeRec(const QurenSize_<int>& s)
{
    return R<17>([s](binary_oarchive& ar) { ar & s.Width& s.Height; });
}
Ref<18> Size64Rec(const QurenSize_<double>& s)
{
    return R<18>([s](binary_oarchive& ar) { ar & s.Width& s.Height; });
}
// The three status flags, in this order.
Ref<19> StatusRec(const QurenStatusInternal& s)
{
    return R<19>([s](binary_oarchive& ar) { ar & s.Attached& s.Connected& s.Acquiring; });
}
Ref<20> ModeRec(const QurenCapturingModeInternal& m)
{
    // The resolution is converted to an int size and written as a nested size record. A mode is
    // therefore a record holding a record, and each has its own base part.
    return R<20>([s = QurenSize_<int>(m.Resolution)](binary_oarchive& ar) { ar & SizeRec(s); });
}
Ref<24> AngleRec(const QurenNormalAngleInternal& a)
{
    return R<24>([a](binary_oarchive& ar) {
        ar & a.MaxCameraAngle& a.MaxProjectorAngle& a.MinHalfwayAngle& a.MaxHalfwayAngle;
    });
}
// The camera-space volume first, then the point-cloud volume.
Ref<25> RoiRec(const Quren3DROIInternal& r)
{
    return R<25>([r](binary_oarchive& ar) { ar & Vol(r.CameraSpace) & Vol(r.PointCloudSpace); });
}
// Class version 1. The Valid flag comes last, and it is the part a version 0 archive lacks; the
// defaults test writes a version 0 body without it.
Ref<27, 1> TransformRec(const QurenCoordinateTransformationInternal& t)
{
    return R<27, 1>([t](binary_oarchive& ar) {
        ar & P3d(t.Rotation[0]) & P3d(t.Rotation[1]) & P3d(t.Rotation[2]) & P3d(t.Translation) & t.Valid;
    });
}
Ref<30> CalibrationRec(const QurenCalibrationSettingsInternal& c)
{
    return R<30>([c](binary_oarchive& ar) {
        // The three camera matrix rows as points, the coefficients as a vector of numbers, the
        // focus length, and the pixel size as a nested 64-bit size record.
        ar & P3d(c.CameraMatrix[0]) & P3d(c.CameraMatrix[1]) & P3d(c.CameraMatrix[2]) &
            c.DistortionCoefficients& c.FocusLength& Size64Rec(c.PixelSize);
    });
}
Ref<31> AdditionalRec(const AdditionalCameraCalibrationInternal& a)
{
    return R<31>([a](binary_oarchive& ar) {
        // Calibration, resolution and transformation nest as whole records, each with its own base
        // and class information.
        ar & CalibrationRec(a.CalibrationSettings) & SizeRec(a.CameraResolution) &
            TransformRec(a.CoordinateTransformation);
    });
}
Ref<36> DescriptorRec(const QurenProfileDescriptorInternal& d)
{
    // The name, then the factory flag.
    return R<36>([d](binary_oarchive& ar) { ar & d.Name& d.IsFactory; });
}
Ref<41> ImageRec(const IntensityImageInternal& i)
{
    // A size record, then the pixel data as one collection.
    return R<41>([i](binary_oarchive& ar) { ar & SizeRec(i.Size) & i.Data; });
}
Ref<63> MapInfoRec(const Mat2DCommunicationInfo& m)
{
    // Size, presence flag, name and offset. The frame record writes seven of these.
    return R<63>([m](binary_oarchive& ar) { ar & SizeRec(m.Size) & m.Present& m.Name& m.Offset; });
}
// Frame information at body version `v`; the class version stays 4.
Ref<62, 4> FrameInfoRec(const FrameInfo& f, unsigned int v = 4)
{
    // The FrameInfo is captured by reference, so the Ref must be written while it lives. The
    // catalogue passes a FrameInfo with static storage, and the frame tests write it within the
    // same expression.
    return R<62, 4>([&f, v](binary_oarchive& ar) {
        ar & f.FrameIndex& f.FrameTimestamp& f.FrameDuration& P3d(f.SensorPosition) & P3d(f.SensorXAxis) &
            P3d(f.SensorYAxis) & P3d(f.SensorZAxis);
        // Each later body version appends one group. For example, v = 2 writes the base fields,
        // the two durations and then the scan count.
        if (v >= 1)
            ar & f.FrameComputationDuration& f.FrameTransferDuration;
        if (v >= 2)
            ar & f.TotalScanCount;
        if (v >= 3) {
            // Copied into a std::array so that it is written with its element count. A reader with
            // room for nine temperatures rejects an archive that claims ten, as
            // TooManyTemperaturesFail shows.
            std::array<double, 9> t;
            std::copy(std::begin(f.Temperatures), std::end(f.Temperatures), t.begin());
            ar & t;
        }
        // Version 4 adds the camera matrix as a matrix value, the coefficients, and the binning as
        // a plain size value rather than a size record.
        if (v >= 4)
            ar & MatSc(f.CameraMatrix) &
                f.DistortionCoefficients& Sz(f.CameraBinning.Width, f.CameraBinning.Height);
    });
}

// Capturing settings at body version `v` under class version 5.
Ref<23, 5> CapturingRec(const QurenCapturingSettingsInternal& s, unsigned int v)
{
    // The class version stays 5 whatever v is. An archive written at an older body version still
    // carries 5 in its class information, and OlderVersionFromTheThreadsTable compares against
    // exactly that.
    return R<23, 5>([s, v](binary_oarchive& ar) {
        ar & s.ShutterMultiplier& s.ScanMultiplier;
        // Version 1 adds the flags, the frame rate, three enum texts and the exposure. The texts
        // use tags 1 to 3, the same classes as the standalone text cases.
        if (v >= 1)
            ar & s.CameraOnlyMode& s.AmbientLightSuppression& s.MaximumFPS& Txt<1>(
                static_cast<std::string>(s.CodingStrategy.Value)) &
                Txt<2>(static_cast<std::string>(s.CodingQuality.Value)) &
                Txt<3>(static_cast<std::string>(s.TextureSource.Value)) & s.SinglePatternExposure;
        if (v >= 2)
            ar & s.LaserPower;
        if (v >= 3)
            ar & s.LEDPower& s.ProjectionOffsetLeft& s.ProjectionOffsetRight;
        if (v >= 4)
            ar & s.HardwareTrigger;
        // Version 5 adds the trigger signal as a tag 4 text record.
        if (v >= 5)
            ar & Txt<4>(static_cast<std::string>(s.HardwareTriggerSignal.Value));
    });
}

// ---- Filled records.
QurenCapturingSettingsInternal Capturing()
{
    // Every field that some body version carries is set, so dropping or moving any one of them
    // changes the bytes. The same record serves the byte, version and registry tests.
    QurenCapturingSettingsInternal s;
    s.ShutterMultiplier = 3;
    s.ScanMultiplier = -4;
    s.CameraOnlyMode = true;
    s.AmbientLightSuppression = true;
    s.MaximumFPS = 12.5;
    s.CodingStrategy.Value = QurenCodingStrategy::Interreflections;
    s.CodingQuality.Value = QurenCodingQuality::Ultra;
    s.TextureSource.Value = QurenTextureSource::Color;
    s.SinglePatternExposure = 10.24;
    s.LaserPower = 4095;
    s.LEDPower = 7;
    s.ProjectionOffsetLeft = -1;
    s.ProjectionOffsetRight = 2;
    s.HardwareTrigger = true;
    s.HardwareTriggerSignal.Value = QurenHardwareTriggerSignal::Rising;
    return s;
}

QurenCoordinateTransformationInternal Transform(double seed, bool valid)
{
    QurenCoordinateTransformationInternal t;
    // The seed sits on the rotation diagonal, and its negation is the translation x. For example,
    // Transform(3, true) has translation (-3, 0.5, 1e10), which the defaults test later finds
    // unchanged after a read that skips it.
    t.Rotation = {Point3<double>{seed, 2, 3}, Point3<double>{4, seed, 6}, Point3<double>{7, 8, seed}};
    t.Translation = {-seed, 0.5, 1e10};
    t.Valid = valid;
    return t;
}

QurenCalibrationSettingsInternal Calibration()
{
    QurenCalibrationSettingsInternal c;
    c.CameraMatrix = {Point3<double>{1000, 0, 320}, Point3<double>{0, 1000, 240}, Point3<double>{0, 0, 1}};
    c.DistortionCoefficients = {0.1, -0.2, 0.003};
    c.FocusLength = 8.5;
    c.PixelSize = QurenSize_<double>(0.0048, 0.0049);
    return c;
}

AdditionalCameraCalibrationInternal Additional()
{
    // Built from Calibration and Transform(9, false) with a 1920 by 1080 resolution. The
    // calibration and aligner command cases reuse it.
    AdditionalCameraCalibrationInternal a;
    a.CalibrationSettings = Calibration();
    a.CameraResolution = QurenSize_<int>(1920, 1080);
    a.CoordinateTransformation = Transform(9, false);
    return a;
}

IntensityImageInternal Image(int w, int h)
{
    // Element i holds 0.25 * i. Image(3, 2) therefore holds 0, 0.25, 0.5, 0.75, 1, 1.25, and no
    // two elements are equal.
    Mat2D<Scalar<float>> m(QurenSize_<int>(w, h));
    for (int i = 0; i < w * h; ++i)
        m.Data[i].value = 0.25f * static_cast<float>(i);
    return IntensityImageInternal(m);
}

FrameInfo Info()
{
    FrameInfo f;
    // The index has bits set in both its upper and lower 32 bits, so a width narrower than 64 bits
    // would change it.
    f.FrameIndex = 0xFFFFFFFF00000001ull;
    f.FrameTimestamp = 1234.5;
    f.FrameDuration = 33.3;
    f.FrameComputationDuration = 12;
    f.FrameTransferDuration = 2;
    f.SensorPosition = {1, 2, 3};
    f.SensorXAxis = {1, 0, 0};
    f.SensorYAxis = {0, 1, 0};
    f.SensorZAxis = {0, 0, 1};
    f.TotalScanCount = -7;
    for (int i = 0; i < 9; ++i)
        f.Temperatures[i] = 20.0 + i;
    f.CameraMatrix.Resize(QurenSize_<int>(3, 2));
    // A matrix 3 wide and 2 high holding 0, 1.5, 3, 4.5, 6, 7.5.
    for (int i = 0; i < 6; ++i)
        f.CameraMatrix.Data[i].value = i * 1.5;
    f.DistortionCoefficients = {0.5, 0.25};
    f.CameraBinning = QurenSize_<int>(2, 4);
    // The colour camera, balance and marker dot fields are filled too, so the conversion test can
    // show they come back at their defaults.
    f.BalanceRGB = {1, 1, 1};
    f.ColorCameraPosition = {5, 5, 5};
    f.ColorCameraMatrix.Resize(QurenSize_<int>(3, 3));
    f.ColorCameraDistortionCoefficients = {9};
    f.ColorCameraScale = QurenSize_<double>(2, 2);
    f.MarkerDots.Status = 4;
    f.MarkerDots.Message = "dots";
    f.MarkerDots.RecognizedMarkerDots.resize(2);
    return f;
}

// One catalogue entry: a name for the trace and three ways to obtain bytes for the same record.
struct ByteCase
{
    std::string name;
    // The record written by its own serializer.
    std::function<std::string()> ours;
    // The same record written through the reference types, independently of the record's code.
    std::function<std::string()> reference;
    // Reads our bytes into a fresh record and writes it again.
    std::function<std::string(const std::string&)> reread;
    std::uint32_t readVersion;
};

// Reads into a default-constructed T and writes it again. Output equal to the input shows that
// reading keeps everything the writer put in.
template <class T> std::function<std::string(const std::string&)> Reread()
{
    return [](const std::string& bytes) {
        T fresh;
        Read(bytes, fresh);
        return Write(fresh);
    };
}

template <class T>
ByteCase Case(const std::string& name, T record, std::function<std::string(const T&)> reference,
              std::uint32_t readVersion)
{
    // The record is held in a shared_ptr so both closures read the same copy and the ByteCase can
    // be copied freely. The record lives as long as any copy of either closure.
    auto shared = std::make_shared<T>(std::move(record));
    return {name, [shared] { return Write(*shared); }, [shared, reference] { return reference(*shared); },
            Reread<T>(), readVersion};
}

// For values that travel as text, the reference converts the value to its string and writes it as
// Txt<Tag>, base part included.
template <class T, int Tag>
ByteCase TextCase(const std::string& name, const T& record, std::uint32_t readVersion)
{
    return Case<T>(
        name, record, [](const T& r) { return Write(Txt<Tag>(static_cast<std::string>(r.Value))); },
        readVersion);
}

// For records without fields whose bytes are their base part alone. A default-constructed record
// suffices.
template <class T, int Tag> ByteCase BaseOnlyCase(const std::string& name)
{
    return Case<T>(
        name, T(), [](const T&) { return Write(R<Tag>([](binary_oarchive&) {})); }, 0);
}

// For records that transfer nothing: no base part and no fields, only the class information of the
// reference type.
template <class T, int Tag> ByteCase EmptyCase(const std::string& name)
{
    return Case<T>(
        name, T(), [](const T&) { return Write(R<Tag>([](binary_oarchive&) {}, false)); }, 0xFFFFFFFFu);
}

// Tags run 1 to 15 for the text types, then 16 to 63 for the rest, one tag per catalogue name. The
// only repeated name is the reprojection map's " 0x0" variant, which the catalogue test folds
// back.
std::vector<ByteCase> ByteCases()
{
    std::vector<ByteCase> cases;
    cases.push_back(TextCase<QurenCodingStrategyInternal, 1>(
        "QurenCodingStrategyInternal", QurenCodingStrategyInternal(QurenCodingStrategy::Normal), 0));
    cases.push_back(TextCase<QurenCodingQualityInternal, 2>(
        "QurenCodingQualityInternal", QurenCodingQualityInternal(QurenCodingQuality::High), 0));
    cases.push_back(TextCase<QurenTextureSourceInternal, 3>(
        "QurenTextureSourceInternal", QurenTextureSourceInternal(QurenTextureSource::Color), 0));
    cases.push_back(TextCase<QurenHardwareTriggerSignalInternal, 4>(
        "QurenHardwareTriggerSignalInternal",
        QurenHardwareTriggerSignalInternal(QurenHardwareTriggerSignal::Both), 0));
    cases.push_back(TextCase<QurenOperationModeInternal, 5>(
        "QurenOperationModeInternal", QurenOperationModeInternal(QurenOperationMode::Scanner), 0));
    cases.push_back(TextCase<QurenSamplingTopologyInternal, 6>(
        "QurenSamplingTopologyInternal", QurenSamplingTopologyInternal(QurenSamplingTopology(1)), 0));
    cases.push_back(TextCase<QurenOutputTopologyInternal, 7>(
        "QurenOutputTopologyInternal", QurenOutputTopologyInternal(QurenOutputTopology(2)), 0));
    cases.push_back(TextCase<QurenSurfaceSmoothnessInternal, 8>(
        "QurenSurfaceSmoothnessInternal", QurenSurfaceSmoothnessInternal(QurenSurfaceSmoothness::Smooth), 0));
    cases.push_back(TextCase<QurenTemperaturesReaderInternal, 9>(
        "QurenTemperaturesReaderInternal", QurenTemperaturesReaderInternal(QurenTemperaturesReader(1)), 0));
    cases.push_back(TextCase<QurenTriggerModeInternal, 10>(
        "QurenTriggerModeInternal", QurenTriggerModeInternal(QurenTriggerMode::Freerun), 0));
    cases.push_back(TextCase<QurenCoordinateSpaceInternal, 11>(
        "QurenCoordinateSpaceInternal", QurenCoordinateSpaceInternal(QurenCoordinateSpace(1)), 0));
    cases.push_back(TextCase<QurenActiveProfileInternal, 12>(
        "QurenActiveProfileInternal", QurenActiveProfileInternal(std::string("Mine")), 0));
    // An empty profile name checks text framing with zero characters.
    cases.push_back(
        TextCase<QurenProfileInternal, 13>("QurenProfileInternal", QurenProfileInternal(std::string("")), 0));
    cases.push_back(TextCase<HardwareIdentificationInternal, 14>(
        "HardwareIdentificationInternal", HardwareIdentificationInternal(std::string("QR-500 unit 0042")), 0));
    cases.push_back(TextCase<FeatureErrorCodeInternal, 15>(
        "FeatureErrorCodeInternal", FeatureErrorCodeInternal(std::string("Timeout")), 0));
    {
        QurenTimeoutInternal t;
        t.Value = -2;
        // A negative timeout checks that the value keeps its sign.
        cases.push_back(Case<QurenTimeoutInternal>(
            "QurenTimeoutInternal", t,
            [](const QurenTimeoutInternal& r) {
                return Write(R<16>([v = r.Value](binary_oarchive& ar) { ar & v; }));
            },
            0));
    }
    // A negative width checks the sign of a size record.
    cases.push_back(Case<QurenSizeInternal>(
        "QurenSizeInternal", QurenSizeInternal(QurenSize_<int>(-3, 7)),
        [](const QurenSizeInternal& r) { return Write(SizeRec(r)); }, 0));
    // An extreme double checks that the full value is carried unchanged.
    cases.push_back(Case<QurenSizeInternal_64f>(
        "QurenSizeInternal_64f", QurenSizeInternal_64f(QurenSize_<double>(0.5, -1e300)),
        [](const QurenSizeInternal_64f& r) { return Write(Size64Rec(r)); }, 0));
    {
        QurenStatusInternal s;
        s.Attached = true;
        s.Connected = false;
        s.Acquiring = true;
        cases.push_back(Case<QurenStatusInternal>(
            "QurenStatusInternal", s, [](const QurenStatusInternal& r) { return Write(StatusRec(r)); }, 0));
    }
    {
        QurenCapturingModeInternal m;
        m.Resolution = QurenSize_<int>(640, 480);
        cases.push_back(Case<QurenCapturingModeInternal>(
            "QurenCapturingModeInternal", m,
            [](const QurenCapturingModeInternal& r) { return Write(ModeRec(r)); }, 0));
        QurenSupportedCapturingModesInternal modes;
        // Two modes, the second changed afterwards, so the order within the list shows in the
        // bytes.
        modes.Modes = {m, m};
        modes.Modes[1].Resolution = QurenSize_<int>(1280, 960);
        cases.push_back(Case<QurenSupportedCapturingModesInternal>(
            "QurenSupportedCapturingModesInternal", modes,
            [](const QurenSupportedCapturingModesInternal& r) {
                std::vector<Ref<20>> refs;
                for (const auto& mode : r.Modes)
                    refs.push_back(ModeRec(mode));
                // The list becomes a vector of mode references inside tag 21, so Boost writes the
                // count and item version before the modes.
                return Write(R<21>([refs](binary_oarchive& ar) { ar & refs; }));
            },
            0));
    }
    {
        QurenSupportedSinglePatternExposureInternal e;
        e.Exposures = {10.24, 14.336, 20.48};
        cases.push_back(Case<QurenSupportedSinglePatternExposureInternal>(
            "QurenSupportedSinglePatternExposureInternal", e,
            [](const QurenSupportedSinglePatternExposureInternal& r) {
                return Write(R<22>([v = r.Exposures](binary_oarchive& ar) { ar & v; }));
            },
            0));
    }
    // With no thread table installed, the record writes its full version 5 body.
    cases.push_back(Case<QurenCapturingSettingsInternal>(
        "QurenCapturingSettingsInternal", Capturing(),
        [](const QurenCapturingSettingsInternal& r) { return Write(CapturingRec(r, 5)); }, 5));
    {
        QurenNormalAngleInternal a;
        a.MaxCameraAngle = 1;
        a.MaxProjectorAngle = 2;
        a.MinHalfwayAngle = 3;
        a.MaxHalfwayAngle = 4;
        cases.push_back(Case<QurenNormalAngleInternal>(
            "QurenNormalAngleInternal", a,
            [](const QurenNormalAngleInternal& r) { return Write(AngleRec(r)); }, 0));
        Quren3DROIInternal roi;
        roi.CameraSpace = {{-1, -2, -3}, {1, 2, 3}};
        roi.PointCloudSpace = {{-10, -20, 300}, {10, 20, 900}};
        cases.push_back(Case<Quren3DROIInternal>(
            "Quren3DROIInternal", roi, [](const Quren3DROIInternal& r) { return Write(RoiRec(r)); }, 0));
        QurenProcessingSettingsInternal p;
        p.Confidence = 0.75;
        p.ROI3D = roi;
        p.NormalAngle = a;
        p.SurfaceSmoothness.Value = QurenSurfaceSmoothness::Sharp;
        p.NormalsEstimationRadius = 3;
        p.CalibrationVolumeOnly = true;
        p.InterreflectionsFiltering = true;
        p.InterreflectionFilterStrength = 0.5;
        cases.push_back(Case<QurenProcessingSettingsInternal>(
            "QurenProcessingSettingsInternal", p,
            [](const QurenProcessingSettingsInternal& r) {
                // Class version 4. The ROI, the angle and the smoothness text nest inside as
                // records of their own.
                return Write(R<26, 4>([r](binary_oarchive& ar) {
                    ar & r.Confidence& RoiRec(r.ROI3D) & AngleRec(r.NormalAngle) &
                        Txt<8>(static_cast<std::string>(r.SurfaceSmoothness.Value)) &
                        r.NormalsEstimationRadius& r.CalibrationVolumeOnly& r.InterreflectionsFiltering& r
                            .InterreflectionFilterStrength;
                }));
            },
            4));
    }
    cases.push_back(Case<QurenCoordinateTransformationInternal>(
        "QurenCoordinateTransformationInternal", Transform(1, false),
        [](const QurenCoordinateTransformationInternal& r) { return Write(TransformRec(r)); }, 1));
    {
        QurenCoordinatesMarkersSettingsInternal m;
        m.InvertedMarkers = true;
        m.MarkerScale = QurenSize_<double>(1.5, 2.5);
        auto markersRef = [](const QurenCoordinatesMarkersSettingsInternal& r) {
            // Class version 1, with the marker scale after the flag. The version 0 form in the
            // defaults test carries the flag alone.
            return R<28, 1>([r](binary_oarchive& ar) { ar & r.InvertedMarkers& Size64Rec(r.MarkerScale); });
        };
        cases.push_back(Case<QurenCoordinatesMarkersSettingsInternal>(
            "QurenCoordinatesMarkersSettingsInternal", m,
            [markersRef](const QurenCoordinatesMarkersSettingsInternal& r) { return Write(markersRef(r)); },
            1));
        QurenCoordinatesSettingsInternal c;
        c.MarkersSettings = m;
        c.CoordinateSpace.Value = QurenCoordinateSpace(2);
        c.RecognizeMarkers = true;
        c.CustomTransformation = Transform(5, false);
        c.RobotTransformation = Transform(6, true);
        cases.push_back(Case<QurenCoordinatesSettingsInternal>(
            "QurenCoordinatesSettingsInternal", c,
            [markersRef](const QurenCoordinatesSettingsInternal& r) {
                // The markers record, the coordinate space text (tag 11), the recognize flag, then
                // the custom and robot transformations, both at class version 1.
                return Write(R<29, 1>([r, markersRef](binary_oarchive& ar) {
                    ar & markersRef(r.MarkersSettings) &
                        Txt<11>(static_cast<std::string>(r.CoordinateSpace.Value)) &
                        r.RecognizeMarkers& TransformRec(r.CustomTransformation) &
                        TransformRec(r.RobotTransformation);
                }));
            },
            1));
    }
    cases.push_back(Case<QurenCalibrationSettingsInternal>(
        "QurenCalibrationSettingsInternal", Calibration(),
        [](const QurenCalibrationSettingsInternal& r) { return Write(CalibrationRec(r)); }, 0));
    cases.push_back(Case<AdditionalCameraCalibrationInternal>(
        "AdditionalCameraCalibrationInternal", Additional(),
        [](const AdditionalCameraCalibrationInternal& r) { return Write(AdditionalRec(r)); }, 0));
    {
        FrameOutputSettingsInternal o;
        o.SendPointCloud = true;
        o.SendNormalMap = false;
        o.SendDepthMap = true;
        o.SendConfidenceMap = false;
        o.SendTexture = true;
        o.SendEventMap = true;
        cases.push_back(Case<FrameOutputSettingsInternal>(
            "FrameOutputSettingsInternal", o,
            [](const FrameOutputSettingsInternal& r) {
                // Six flags at class version 1. The version 0 form written in the defaults test
                // has five, without SendEventMap.
                return Write(R<32, 1>([r](binary_oarchive& ar) {
                    ar & r.SendPointCloud& r.SendNormalMap& r.SendDepthMap& r.SendConfidenceMap& r
                        .SendTexture& r.SendEventMap;
                }));
            },
            1));
    }
    {
        QurenDrevalithInternal d;
        d.OperationMode.Value = QurenOperationMode::Camera;
        d.LaserPower = 1000;
        d.MaximumFPS = 20;
        d.HardwareTrigger = true;
        d.HardwareTriggerSignal.Value = QurenHardwareTriggerSignal::Falling;
        cases.push_back(Case<QurenDrevalithInternal>(
            "QurenDrevalithInternal", d,
            [](const QurenDrevalithInternal& r) {
                return Write(R<33, 2>([r](binary_oarchive& ar) {
                    // Class version 2. The operation mode uses text tag 5, and the trigger signal
                    // shares tag 4 with the capturing settings.
                    ar & Txt<5>(static_cast<std::string>(r.OperationMode.Value)) &
                        r.LaserPower& r.MaximumFPS& r.HardwareTrigger& Txt<4>(
                            static_cast<std::string>(r.HardwareTriggerSignal.Value));
                }));
            },
            2));
        QurenDrevalithCameraModeInternal c;
        c.Exposure = 2.5;
        c.SamplingTopology.Value = QurenSamplingTopology(1);
        c.OutputTopology.Value = QurenOutputTopology(1);
        c.CodingStrategy.Value = QurenCodingStrategy::Normal;
        cases.push_back(Case<QurenDrevalithCameraModeInternal>(
            "QurenDrevalithCameraModeInternal", c,
            [](const QurenDrevalithCameraModeInternal& r) {
                return Write(R<34>([r](binary_oarchive& ar) {
                    // The trailing coding strategy reuses text tag 1, so inside one archive it is
                    // the same class as the standalone coding strategy.
                    ar & r.Exposure& Txt<6>(static_cast<std::string>(r.SamplingTopology.Value)) &
                        Txt<7>(static_cast<std::string>(r.OutputTopology.Value)) &
                        Txt<1>(static_cast<std::string>(r.CodingStrategy.Value));
                }));
            },
            0));
        QurenDrevalithScannerModeInternal s;
        s.ShutterMultiplier = 2;
        s.ScanMultiplier = 3;
        s.CodingStrategy.Value = QurenCodingStrategy::Interreflections;
        s.CodingQuality.Value = QurenCodingQuality::Fast;
        s.TextureSource.Value = QurenTextureSource(1);
        s.Exposure = 7.5;
        cases.push_back(Case<QurenDrevalithScannerModeInternal>(
            "QurenDrevalithScannerModeInternal", s,
            [](const QurenDrevalithScannerModeInternal& r) {
                return Write(R<35, 1>([r](binary_oarchive& ar) {
                    ar & r.ShutterMultiplier& r.ScanMultiplier& Txt<1>(
                        static_cast<std::string>(r.CodingStrategy.Value)) &
                        Txt<2>(static_cast<std::string>(r.CodingQuality.Value)) &
                        Txt<3>(static_cast<std::string>(r.TextureSource.Value)) & r.Exposure;
                }));
            },
            1));
    }
    {
        QurenProfileDescriptorInternal d;
        d.Name = "Factory 1";
        d.IsFactory = true;
        cases.push_back(Case<QurenProfileDescriptorInternal>(
            "QurenProfileDescriptorInternal", d,
            [](const QurenProfileDescriptorInternal& r) { return Write(DescriptorRec(r)); }, 0));
        QurenProfilesDescriptorListInternal list;
        list.Profiles = {d, d};
        list.Profiles[1].Name = "user";
        list.Profiles[1].IsFactory = false;
        cases.push_back(Case<QurenProfilesDescriptorListInternal>(
            "QurenProfilesDescriptorListInternal", list,
            [](const QurenProfilesDescriptorListInternal& r) {
                std::vector<Ref<36>> refs;
                for (const auto& p : r.Profiles)
                    refs.push_back(DescriptorRec(p));
                return Write(R<37>([refs](binary_oarchive& ar) { ar & refs; }));
            },
            0));
        QurenProfileContentInternal content;
        content.Name = "p";
        // Content includes the byte values 0 and 255, the ends of the byte range.
        content.Content = {0, 255, 10, 13};
        cases.push_back(Case<QurenProfileContentInternal>(
            "QurenProfileContentInternal", content,
            [](const QurenProfileContentInternal& r) {
                return Write(R<38>([r](binary_oarchive& ar) { ar & r.Name& r.Content; }));
            },
            0));
    }
    {
        QurenReprojectionMapInternal map;
        map.Map.Resize(QurenSize_<int>(3, 2));
        for (int i = 0; i < 6; ++i)
            map.Map.Data[i] = {float(i), -float(i), 0.5f};
        cases.push_back(Case<QurenReprojectionMapInternal>(
            "QurenReprojectionMapInternal", map,
            [](const QurenReprojectionMapInternal& r) {
                return Write(R<39>([&r](binary_oarchive& ar) { ar & MatP3f(r.Map); }));
            },
            0));
        cases.push_back(Case<QurenReprojectionMapInternal>(
            "QurenReprojectionMapInternal 0x0", QurenReprojectionMapInternal(),
            [](const QurenReprojectionMapInternal&) {
                // Only the size.
                return Write(R<39>(
                    [](binary_oarchive& ar) { ar & R<107>([](binary_oarchive& m) { m & Sz(0, 0); }, false); }));
            },
            0));
    }
    {
        QurenScanningVolumeInternal v;
        // Two cutting planes, and contour lists of lengths 1 and 2. Unset tangential vectors keep
        // their defaults on both sides.
        v.CuttingPlanes = {{1, 0, 0, -5}, {0, 0.5, 0.5, 7}};
        v.ProjectionGeometry.Origin = {1, 2, 3};
        v.ProjectionGeometry.BottomRightTangentialVector = {4, 5, 6};
        v.ProjectionGeometry.TopContourPoints = {{1, 1, 1}};
        v.ProjectionGeometry.BottomContourPoints = {{2, 2, 2}, {3, 3, 3}};
        cases.push_back(Case<QurenScanningVolumeInternal>(
            "QurenScanningVolumeInternal", v,
            [](const QurenScanningVolumeInternal& r) {
                return Write(R<40>([r](binary_oarchive& ar) {
                    std::vector<Ref<105>> planes;
                    for (const auto& p : r.CuttingPlanes)
                        planes.push_back(Pl(p));
                    // The planes as a collection of plane values, then the projection geometry.
                    ar & planes& Geo(r.ProjectionGeometry);
                }));
            },
            0));
    }
    cases.push_back(Case<IntensityImageInternal>(
        "IntensityImageInternal", Image(3, 2),
        [](const IntensityImageInternal& r) { return Write(ImageRec(r)); }, 0));
    // Records that transfer nothing: their reference is only the class information of tags 42 to
    // 47.
    cases.push_back(EmptyCase<QurenColorSettingsInternal, 42>("QurenColorSettingsInternal"));
    cases.push_back(
        EmptyCase<QurenAdditionalCameraCalibrationInternal, 43>("QurenAdditionalCameraCalibrationInternal"));
    cases.push_back(EmptyCase<QurenSupportedColorCapturingModesInternal, 44>(
        "QurenSupportedColorCapturingModesInternal"));
    cases.push_back(
        EmptyCase<QurenSupportedColorExposureInternal, 45>("QurenSupportedColorExposureInternal"));
    cases.push_back(EmptyCase<QurenSupportedColorIsoInternal, 46>("QurenSupportedColorIsoInternal"));
    cases.push_back(
        EmptyCase<QurenSupportedColorWBPresetsInternal, 47>("QurenSupportedColorWBPresetsInternal"));
    {
        GetHWStatusCommandParams p;
        p.Status.Connected = true;
        p.TriggerMode.Value = QurenTriggerMode::Hardware;
        cases.push_back(Case<GetHWStatusCommandParams>(
            "GetHWStatusCommandParams", p,
            [](const GetHWStatusCommandParams& r) {
                return Write(R<48>([r](binary_oarchive& ar) {
                    // The status record, then the trigger mode as text tag 10.
                    ar & StatusRec(r.Status) & Txt<10>(static_cast<std::string>(r.TriggerMode.Value));
                }));
            },
            0));
        SaveLastOutputCommandParams s;
        s.FilePath = "/tmp/out.ply";
        // A negative frame id checks the sign.
        s.FrameID = -1;
        cases.push_back(Case<SaveLastOutputCommandParams>(
            "SaveLastOutputCommandParams", s,
            [](const SaveLastOutputCommandParams& r) {
                return Write(R<49>([r](binary_oarchive& ar) { ar & r.FilePath& r.FrameID; }));
            },
            0));
        SoftwareTriggerCommandParams t;
        t.WaitForAccept = true;
        t.WaitForGrabbingEnd = true;
        t.CustomMessage = "go";
        cases.push_back(Case<SoftwareTriggerCommandParams>(
            "SoftwareTriggerCommandParams", t,
            [](const SoftwareTriggerCommandParams& r) {
                // Class version 2 carries both wait flags and the custom message.
                return Write(R<50, 2>([r](binary_oarchive& ar) {
                    ar & r.WaitForAccept& r.WaitForGrabbingEnd& r.CustomMessage;
                }));
            },
            2));
        GetCalibrationCommandParams g;
        // Collections of two images and of one image, so each collection's count is checked
        // separately.
        g.Frames = {Image(2, 1), Image(1, 1)};
        g.Images = {Image(1, 2)};
        g.FocalLength = 12;
        g.PixelSize = 0.005;
        g.MarkersPositions = "[1,2]";
        g.Calibration = Additional();
        cases.push_back(Case<GetCalibrationCommandParams>(
            "GetCalibrationCommandParams", g,
            [](const GetCalibrationCommandParams& r) {
                return Write(R<51>([r](binary_oarchive& ar) {
                    std::vector<Ref<41>> frames, images;
                    for (const auto& i : r.Frames)
                        frames.push_back(ImageRec(i));
                    for (const auto& i : r.Images)
                        images.push_back(ImageRec(i));
                    // Both image collections come before the scalars, and the additional
                    // calibration record comes last.
                    ar & frames& images& r.FocalLength& r.PixelSize& r.MarkersPositions& AdditionalRec(
                        r.Calibration);
                }));
            },
            0));
        InitializeDepthMapAlignerCommandParams init;
        init.Calibration = Additional();
        cases.push_back(Case<InitializeDepthMapAlignerCommandParams>(
            "InitializeDepthMapAlignerCommandParams", init,
            [](const InitializeDepthMapAlignerCommandParams& r) {
                return Write(R<52>([r](binary_oarchive& ar) { ar & AdditionalRec(r.Calibration); }));
            },
            0));
        GetAlignedDepthMapCommandParams aligned;
        aligned.DepthMap = Image(2, 2);
        cases.push_back(Case<GetAlignedDepthMapCommandParams>(
            "GetAlignedDepthMapCommandParams", aligned,
            [](const GetAlignedDepthMapCommandParams& r) {
                return Write(R<53>([r](binary_oarchive& ar) { ar & ImageRec(r.DepthMap); }));
            },
            0));
    }
    // Commands without fields: only the base part, under tags 54 to 60.
    cases.push_back(BaseOnlyCase<LockGUICommandParams, 54>("LockGUICommandParams"));
    cases.push_back(BaseOnlyCase<UnlockGUICommandParams, 55>("UnlockGUICommandParams"));
    cases.push_back(BaseOnlyCase<LogOutCommandParams, 56>("LogOutCommandParams"));
    cases.push_back(BaseOnlyCase<ResetActivePresetCommandParams, 57>("ResetActivePresetCommandParams"));
    cases.push_back(BaseOnlyCase<SaveSettingsCommandParams, 58>("SaveSettingsCommandParams"));
    cases.push_back(BaseOnlyCase<StartAcquisitionCommandParams, 59>("StartAcquisitionCommandParams"));
    cases.push_back(BaseOnlyCase<StopAcquisitionCommandParams, 60>("StopAcquisitionCommandParams"));
    {
        tav::Interprocess::BoostSerializableInfos infos;
        // Includes an empty type name and a negative version, edge cases for text and int.
        infos.Infos = {{"QurenCapturingSettingsInternal", 2}, {"", -1}};
        cases.push_back(Case<tav::Interprocess::BoostSerializableInfos>(
            "BoostSerializableInfos", infos,
            [](const tav::Interprocess::BoostSerializableInfos& r) {
                return Write(R<61>([r](binary_oarchive& ar) {
                    std::vector<Ref<109>> refs;
                    for (const auto& i : r.Infos)
                        refs.push_back(R<109>([i](binary_oarchive& a) { a & i.TypeName& i.Version; }, false));
                    ar & refs;
                }));
            },
            0));
    }
    {
        // Static storage keeps the FrameInfo alive for every call of the reference closure, which
        // captures nothing and reads it through FrameInfoRec.
        static const FrameInfo info = Info();
        cases.push_back(Case<FrameInfoInternal>(
            "FrameInfoInternal", FrameInfoInternal(info),
            [](const FrameInfoInternal&) { return Write(FrameInfoRec(info)); }, 4));
        Mat2DCommunicationInfo m;
        m.Size = QurenSize_<int>(640, 480);
        m.Present = true;
        m.Name = "PointCloud";
        // An offset of 2^40 needs more than 32 bits.
        m.Offset = 1ull << 40;
        cases.push_back(Case<Mat2DCommunicationInfo>(
            "Mat2DCommunicationInfo", m, [](const Mat2DCommunicationInfo& r) { return Write(MapInfoRec(r)); },
            0));
    }
    return cases;
}

TEST(WireRecords, BytesEqualIndependentWriterAndReadBack)
{
    // For each catalogue entry: the record's bytes must equal the reference's bytes, and reading
    // them back and writing again must give the same bytes.
    for (const auto& c : ByteCases()) {
        SCOPED_TRACE(c.name);
        const std::string ours = c.ours();
        EXPECT_EQ(ours, c.reference());
        EXPECT_EQ(c.reread(ours), ours);
    }
}

TEST(WireRecords, CatalogueCoversEveryRecordOnce)
{
    std::set<std::string> names;
    for (const auto& c : ByteCases())
        names.insert(c.name.substr(0, c.name.find(' ')));
    // Every record but the frame record (its forms have their own test).
    EXPECT_EQ(names.size(), 63u);
}

TEST(WireRecords, ReadingStoresTheVersionFound)
{
    QurenCapturingSettingsInternal in;
    // Written with no thread table, so at version 5. Reading stores that version in
    // SerializationVersion.
    Read(Write(Capturing()), in);
    EXPECT_EQ(in.SerializationVersion, 5u);
    EXPECT_EQ(in.LaserPower, 4095);
    EXPECT_EQ(static_cast<std::string>(in.HardwareTriggerSignal.Value), "Rising");

    // Starts at Hardware, so reading Freerun must overwrite it.
    QurenTriggerModeInternal trigger(QurenTriggerMode::Hardware);
    Read(Write(QurenTriggerModeInternal(QurenTriggerMode::Freerun)), trigger);
    EXPECT_EQ(trigger.Value, QurenTriggerMode::Freerun);

    // Form U without fields: version 0 after writing and after reading.
    StartAcquisitionCommandParams start;
    // A new record holds 0xFFFFFFFF until it is written or read. Writing sets the writer's own
    // member to 0, so Write changes the record it is given.
    EXPECT_EQ(start.SerializationVersion, 0xFFFFFFFFu);
    const std::string bytes = Write(start);
    EXPECT_EQ(start.SerializationVersion, 0u);
    StartAcquisitionCommandParams read;
    Read(bytes, read);
    EXPECT_EQ(read.SerializationVersion, 0u);

    // Form E keeps its values and transfers nothing.
    QurenColorSettingsInternal color;
    // Set before reading so the test can show that reading a form E record leaves it alone.
    color.SerializationVersion = 42;
    Read(Write(QurenColorSettingsInternal()), color);
    EXPECT_EQ(color.SerializationVersion, 42u);
}

// The registry holds one table per thread.
struct ThreadTable
{
    // Installs the table for the calling thread under the manager's mutex, replacing any table
    // that thread already had.
    explicit ThreadTable(BoostSerializable::VersionManager::Table table)
    {
        auto* manager = BoostSerializable::GetWriteSerializeVersionManager();
        std::lock_guard<std::mutex> lock(manager->Mutex);
        manager->Tables[tav::CurrentThreadId()] =
            std::make_shared<BoostSerializable::VersionManager::Table>(std::move(table));
    }
    // Removes this thread's table, so later code on the same thread sees none and gets -1 again.
    ~ThreadTable()
    {
        auto* manager = BoostSerializable::GetWriteSerializeVersionManager();
        std::lock_guard<std::mutex> lock(manager->Mutex);
        manager->Tables.erase(tav::CurrentThreadId());
    }
};

TEST(WireRecords, OlderVersionFromTheThreadsTable)
{
    const QurenCapturingSettingsInternal record = Capturing();
    std::string bytes;
    {
        // The table exists only in this scope, so the comparison writes below run without it.
        ThreadTable table({{"QurenCapturingSettingsInternal", 2}});
        bytes = Write(record);
    }
    // The bytes match a version 2 body under class version 5: the table shortens the body but not
    // the class information Boost writes.
    EXPECT_EQ(bytes, Write(CapturingRec(record, 2)));
    EXPECT_NE(bytes, Write(record));
    // GetSerializableInfo reports the record's own version, 5, regardless of any table.
    EXPECT_EQ(record.GetSerializableInfo().Version, 5);
    EXPECT_EQ(record.GetSerializableInfo().TypeName, "QurenCapturingSettingsInternal");
}

TEST(WireRecords, RegistryPerThreadAndMissingEntries)
{
    QurenCapturingSettingsInternal capturing;
    QurenSizeInternal size;
    auto* manager = BoostSerializable::GetWriteSerializeVersionManager();
    // The manager is a single instance shared by all threads.
    EXPECT_EQ(manager, BoostSerializable::GetWriteSerializeVersionManager());
    // -1 means the calling thread has no table.
    EXPECT_EQ(manager->GetVersion(capturing), -1); // no table

    int otherCapturing = 0, otherSize = 0;
    ThreadTable mine({{"QurenCapturingSettingsInternal", 3}});
    // The other thread installs its own table and sees only that table, not the one installed just
    // above.
    std::thread other([&] {
        ThreadTable theirs({{"QurenSizeInternal", 0}});
        otherCapturing = manager->GetVersion(capturing);
        otherSize = manager->GetVersion(size);
    });
    other.join();
    EXPECT_EQ(otherCapturing, -1);
    // Version 0 is a real entry and differs from -1, which means missing.
    EXPECT_EQ(otherSize, 0);
    EXPECT_EQ(manager->GetVersion(capturing), 3);
    // The table exists, but without this name the answer is still -1.
    EXPECT_EQ(manager->GetVersion(size), -1); // name missing
}

TEST(WireRecords, DefaultsOfOlderVersions)
{
    // Coordinates settings at version 0: the robot transformation is not
    // read and becomes invalid; the custom one read at 0 becomes valid.
    QurenCoordinatesSettingsInternal c;
    c.CustomTransformation.Valid = false;
    c.RobotTransformation = Transform(2, true);
    std::string bytes;
    {
        // All four nested record types are set to version 0 for this write.
        ThreadTable table({{"QurenCoordinatesSettingsInternal", 0},
                           {"QurenCoordinateTransformationInternal", 0},
                           {"QurenCoordinatesMarkersSettingsInternal", 0},
                           {"FrameOutputSettingsInternal", 0}});
        bytes = Write(c);
    }
    // Boost records the class version, so the reader is given an archive
    // whose class versions are 0: reference types written at version 0.
    const QurenCoordinateTransformationInternal custom = c.CustomTransformation;
    // A version 0 layout: the markers with the flag only, the space text "Sensor", the recognize
    // flag, and the custom transformation without Valid. There is no robot transformation.
    const std::string old = Write(R<29, 0>([&](binary_oarchive& ar) {
        ar & R<28, 0>([](binary_oarchive& a) { a & true; }) & Txt<11>("Sensor") & true &
            R<27, 0>([&](binary_oarchive& a) {
                a & P3d(custom.Rotation[0]) & P3d(custom.Rotation[1]) & P3d(custom.Rotation[2]) &
                    P3d(custom.Translation);
            });
    }));
    QurenCoordinatesSettingsInternal in;
    // Pre-filled values let the checks show which fields a version 0 read resets and which it
    // leaves alone.
    in.RobotTransformation = Transform(3, true);
    in.MarkersSettings.MarkerScale = QurenSize_<double>(4, 4);
    in.MarkersSettings.MarkerScale.SerializationVersion = 9;
    Read(old, in);
    EXPECT_EQ(in.SerializationVersion, 0u);
    EXPECT_FALSE(in.RobotTransformation.Valid);
    // Valid is forced to false, while the translation x keeps -3 from Transform(3, true). Absent
    // fields are not all reset.
    EXPECT_EQ(in.RobotTransformation.Translation.x, -3.0); // not read
    // The custom transformation was read at version 0 without a Valid flag, yet it comes back
    // valid.
    EXPECT_TRUE(in.CustomTransformation.Valid);
    EXPECT_EQ(in.CustomTransformation.Translation.z, 1e10 * 0 + custom.Translation.z);
    EXPECT_TRUE(in.MarkersSettings.InvertedMarkers);
    // The marker scale, set to 4 by 4 with version 9 before the read, comes back as 0 by 0 with
    // version 0xFFFFFFFF, the value a record holds before any write or read.
    EXPECT_EQ(in.MarkersSettings.MarkerScale.Width, 0.0);
    EXPECT_EQ(in.MarkersSettings.MarkerScale.Height, 0.0);
    EXPECT_EQ(in.MarkersSettings.MarkerScale.SerializationVersion, 0xFFFFFFFFu);

    FrameOutputSettingsInternal output;
    output.SendEventMap = true;
    // Version 0 output settings carry five flags. SendEventMap was true before the read and is
    // false after it.
    Read(Write(R<32, 0>([](binary_oarchive& ar) { ar & true & true & true & true & true; })), output);
    EXPECT_FALSE(output.SendEventMap);
    EXPECT_EQ(output.SerializationVersion, 0u);
}

TEST(WireRecords, MatrixWithNonPositiveSideReadsEmpty)
{
    // Each size has a side at or below zero, for example 3 by -2, which would mean -6 elements.
    // The last pair's product, -2147483648 times -1, does not fit in an int.
    for (const auto& size : {QurenSize_<int>(-1, 5), QurenSize_<int>(3, -2), QurenSize_<int>(0, 7),
                             QurenSize_<int>(-2147483647 - 1, -1)}) {
        QurenReprojectionMapInternal map;
        // The map is pre-sized to 2 by 2, so the read must shrink it to empty rather than keep it.
        map.Map.Resize(QurenSize_<int>(2, 2));
        Read(Write(R<39>([size](binary_oarchive& ar) {
                 ar & R<107>([size](binary_oarchive& m) { m & Sz(size.Width, size.Height); }, false);
             })),
             map);
        EXPECT_EQ(map.Map.Size, QurenSize_<int>(0, 0));
    }
}

TEST(FrameTransferRecords, ConversionKeepsCarriedFieldsOnly)
{
    const FrameInfo info = Info();
    // Converting into the wire form and back keeps only the fields the frame record writes.
    const FrameInfo back = FrameInfoInternal(info).ToFrameInfo();
    const FrameInfo fresh;
    EXPECT_EQ(back.FrameIndex, info.FrameIndex);
    EXPECT_EQ(back.FrameTimestamp, info.FrameTimestamp);
    EXPECT_EQ(back.FrameDuration, info.FrameDuration);
    EXPECT_EQ(back.FrameComputationDuration, info.FrameComputationDuration);
    EXPECT_EQ(back.FrameTransferDuration, info.FrameTransferDuration);
    EXPECT_EQ(back.SensorPosition.z, info.SensorPosition.z);
    EXPECT_EQ(back.SensorXAxis.x, 1.0);
    EXPECT_EQ(back.SensorYAxis.y, 1.0);
    EXPECT_EQ(back.SensorZAxis.z, 1.0);
    EXPECT_EQ(back.TotalScanCount, info.TotalScanCount);
    EXPECT_TRUE(std::equal(std::begin(back.Temperatures), std::end(back.Temperatures),
                           std::begin(info.Temperatures)));
    EXPECT_EQ(back.CameraMatrix.Size, info.CameraMatrix.Size);
    EXPECT_EQ(back.CameraMatrix.At(1, 2).value, info.CameraMatrix.At(1, 2).value);
    EXPECT_EQ(back.DistortionCoefficients, info.DistortionCoefficients);
    EXPECT_EQ(back.CameraBinning, info.CameraBinning);

    // Fields the record does not carry come back equal to a default-constructed FrameInfo, not to
    // Info's values.
    EXPECT_EQ(back.BalanceRGB.x, fresh.BalanceRGB.x);
    EXPECT_EQ(back.ColorCameraPosition.x, fresh.ColorCameraPosition.x);
    EXPECT_EQ(back.ColorCameraMatrix.Size, fresh.ColorCameraMatrix.Size);
    EXPECT_EQ(back.ColorCameraDistortionCoefficients, fresh.ColorCameraDistortionCoefficients);
    EXPECT_EQ(back.ColorCameraScale, fresh.ColorCameraScale);
    EXPECT_EQ(back.MarkerDots.Status, fresh.MarkerDots.Status);
    EXPECT_TRUE(back.MarkerDots.Message.empty());
    EXPECT_TRUE(back.MarkerDots.RecognizedMarkerDots.empty());
}

TEST(FrameTransferRecords, VersionZeroDefaults)
{
    const FrameInfo info = Info();
    // The version 0 body: index, timestamp, duration and the four sensor vectors only.
    const std::string old = Write(R<62, 0>([&info](binary_oarchive& ar) {
        ar & info.FrameIndex& info.FrameTimestamp& info.FrameDuration& P3d(info.SensorPosition) &
            P3d(info.SensorXAxis) & P3d(info.SensorYAxis) & P3d(info.SensorZAxis);
    }));
    // Starts as a copy of info, so kept fields can be told apart from defaulted ones.
    FrameInfoInternal in(info);
    Read(old, in);
    EXPECT_EQ(in.SerializationVersion, 0u);
    // Fields from versions 1 to 3 take fixed values: -1 for each duration, 0 for the scan count
    // and -273.15 for each temperature.
    EXPECT_EQ(in.FrameComputationDuration, -1.0);
    EXPECT_EQ(in.FrameTransferDuration, -1.0);
    EXPECT_EQ(in.TotalScanCount, 0);
    for (double t : in.Temperatures)
        EXPECT_EQ(t, -273.15);
    // Version 4 fields are not reset; they keep the values the record held before the read.
    EXPECT_EQ(in.CameraMatrix.Size, info.CameraMatrix.Size);
    EXPECT_EQ(in.CameraMatrix.At(1, 1).value, info.CameraMatrix.At(1, 1).value);
    EXPECT_EQ(in.DistortionCoefficients, info.DistortionCoefficients);
    EXPECT_EQ(in.CameraBinning, info.CameraBinning);
}

TEST(FrameTransferRecords, TooManyTemperaturesFail)
{
    const FrameInfo info = Info();
    // A class version 3 body whose temperature array claims ten elements.
    const std::string bytes = Write(R<62, 3>([&info](binary_oarchive& ar) {
        ar & info.FrameIndex& info.FrameTimestamp& info.FrameDuration& P3d(info.SensorPosition) &
            P3d(info.SensorXAxis) & P3d(info.SensorYAxis) & P3d(info.SensorZAxis) &
            info.FrameComputationDuration& info.FrameTransferDuration& info.TotalScanCount;
        std::array<double, 10> ten{};
        ar & ten;
    }));
    FrameInfoInternal in;
    try {
        Read(bytes, in);
        ADD_FAILURE() << "read ten temperatures";
    } catch (const boost::archive::archive_exception& e) {
        // Boost rejects an array count larger than the reader's array with array_size_too_short.
        EXPECT_EQ(e.code, boost::archive::archive_exception::array_size_too_short);
    }
}

FrameCommunicationStruct Frame(int mode)
{
    FrameCommunicationStruct f;
    f.Info = Info();
    // Map i, counted in this array's order, gets size (10 + i) by (20 + i), presence for even i,
    // name "map" + i and offset 1000 * i. EventMap is i = 4, "map4", and TextureRGB is i = 6,
    // offset 6000.
    Mat2DCommunicationInfo* maps[] = {&f.PointCloud, &f.NormalMap, &f.DepthMap,  &f.ConfidenceMap,
                                      &f.EventMap,   &f.Texture,   &f.TextureRGB};
    int i = 0;
    for (auto* m : maps) {
        m->Size = QurenSize_<int>(10 + i, 20 + i);
        m->Present = i % 2 == 0;
        m->Name = "map" + std::to_string(i);
        m->Offset = 1000u * i;
        ++i;
    }
    f.FrameNumber = 77;
    f.CustomMessage = "custom";
    f.StatusMessage = "status";
    // The mode chooses the form written. It is not in the archive, so a reader must be given the
    // same mode.
    f.Mode = mode;
    return f;
}

TEST(FrameTransferRecords, FullFormForModeTwoWhateverTheRegistry)
{
    const FrameCommunicationStruct f = Frame(2);
    std::string bytes;
    {
        // The table asks for version 1, but the mode 2 form below is the full version 5 body.
        ThreadTable table({{"FrameCommunicationStruct", 1}});
        bytes = Write(f);
    }
    const std::string reference = Write(R<64, 5>([&f](binary_oarchive& ar) {
        // The order differs from the map array above: Texture comes before FrameNumber, and
        // TextureRGB and EventMap follow the custom message.
        ar & FrameInfoRec(f.Info) & MapInfoRec(f.PointCloud) & MapInfoRec(f.NormalMap) &
            MapInfoRec(f.DepthMap) & MapInfoRec(f.ConfidenceMap) & MapInfoRec(f.Texture) &
            f.FrameNumber& f.CustomMessage& MapInfoRec(f.TextureRGB) & MapInfoRec(f.EventMap) &
            f.StatusMessage;
    }));
    EXPECT_EQ(bytes, reference);

    FrameCommunicationStruct in;
    // Set before reading because the archive does not carry the mode.
    in.Mode = 2;
    Read(bytes, in);
    EXPECT_EQ(in.SerializationVersion, 5u);
    EXPECT_EQ(Write(in), bytes);
    EXPECT_EQ(in.EventMap.Name, "map4");
    EXPECT_EQ(in.TextureRGB.Offset, 6000u);
    EXPECT_EQ(in.Info.FrameIndex, f.Info.FrameIndex);
    // Marker dots are not carried, so the message stays empty.
    EXPECT_TRUE(in.Info.MarkerDots.Message.empty());
}

TEST(FrameTransferRecords, OtherModesRoundTrip)
{
    for (int mode : {0, 1, 3}) {
        SCOPED_TRACE(mode);
        const FrameCommunicationStruct f = Frame(mode);
        // Modes other than 2 write the compact form.
        const std::string compact = Write(f);
        // Compact: the number and the frame index only.
        EXPECT_EQ(compact,
                  Write(R<64, 5>([&f](binary_oarchive& ar) { ar & f.FrameNumber& f.Info.FrameIndex; })));
        FrameCommunicationStruct in;
        in.Mode = mode;
        Read(compact, in);
        EXPECT_EQ(in.FrameNumber, 77);
        EXPECT_EQ(in.Info.FrameIndex, f.Info.FrameIndex);
        // Map fields are not in the compact form, so they stay at their defaults.
        EXPECT_TRUE(in.PointCloud.Name.empty());
    }
}

// Registered at load, with no export key.
template <class Record> void ExpectBaseRelation()
{
    // The typeid-based type info of the base class, the one void_downcast starts from.
    const auto& base = boost::serialization::singleton<
        boost::serialization::extended_type_info_typeid<BoostSerializable>>::get_const_instance();
    const auto& derived = boost::serialization::singleton<
        boost::serialization::extended_type_info_typeid<Record>>::get_const_instance();
    const char* name = typeid(Record).name();
    // A null key means the record's type info carries no export name.
    EXPECT_EQ(derived.get_key(), nullptr) << name;
    // The relation casts a real object's base address back to the record.
    const Record record;
    // The implicit conversion adjusts the address if the base part does not start at the record's
    // own address.
    const BoostSerializable* asBase = &record;
    // void_downcast walks Boost's registered base-derived casts. It returns the record's address
    // only if a caster from base to record is registered with the right offset, and null if none
    // is.
    EXPECT_EQ(boost::serialization::void_downcast(derived, base, asBase), static_cast<const void*>(&record))
        << name;
}

template <class... Records> void ExpectBaseRelations(tav::api::wire::TypeList<Records...>)
{
    (ExpectBaseRelation<Records>(), ...);
}

TEST(WireRecords, EveryRecordRegisteredWithItsBase)
{
    // AllRecords is the list of records the check walks through.
    ExpectBaseRelations(tav::api::wire::AllRecords{});
}

// Every prefix of every archive fails with an exception, never a crash.
TEST(WireRecords, CutArchivesFail)
{
    std::vector<std::pair<std::string, std::function<void(const std::string&)>>> readers;
    for (const auto& c : ByteCases())
        readers.push_back({c.ours(), [reread = c.reread](const std::string& b) { reread(b); }});
    // The frame record is added separately in mode 2, because its reader must set the mode before
    // reading.
    readers.push_back({Write(Frame(2)), [](const std::string& b) {
                           FrameCommunicationStruct f;
                           f.Mode = 2;
                           Read(b, f);
                       }});
    for (const auto& [bytes, read] : readers) {
        // Cuts run from 0, an empty string that fails at the archive header, up to one byte short
        // of the whole archive.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const std::string prefix = bytes.substr(0, cut);
            bool failed = false;
            try {
                read(prefix);
            } catch (const boost::archive::archive_exception&) {
                failed = true;
            }
            // Only empty-bodied records may end exactly at a cut that leaves
            // their framing whole.
            if (!failed)
            {
                // Inside the loop cut is always below bytes.size(). Any prefix that reads without
                // throwing is therefore reported, together with its position.
                EXPECT_GE(cut, bytes.size()) << "cut " << cut << " of " << bytes.size();
            }
        }
    }
}

// A count or size that promises more than the archive holds fails like a cut
// archive, and is never handed to the allocator first (under ASan an
// allocation of that size would end the test instead of throwing).
TEST(WireRecords, LyingCountFails)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::size_t at; // where the lie goes, counted from the end
        std::string lie;
        std::function<void(const std::string&)> read;
    };
    // The native byte form of a 64-bit value, the form a binary archive uses on the same machine
    // for the counts replaced below.
    const auto u64 = [](std::uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    const auto i32x2 = [](std::int32_t a, std::int32_t b) {
        return std::string(reinterpret_cast<const char*>(&a), 4) + std::string(reinterpret_cast<const char*>(&b), 4);
    };
    // 2^60 - 1 elements, far more than both the archive and any allocation could hold.
    const std::uint64_t huge = (1ull << 60) - 1;
    // Each case writes an empty record, overwrites the trailing count or size with a larger one,
    // and expects the read to fail. "at" is 8 for a count or a text length, 12 for a record list
    // (count and then a 4-byte item version), and 8 for a matrix size of two ints.
    const std::vector<Case> cases = {
        // An empty list of numbers ends with its count.
        {"numbers", Write(QurenSupportedSinglePatternExposureInternal()), 8, u64(huge),
         [](const std::string& b) {
             QurenSupportedSinglePatternExposureInternal r;
             Read(b, r);
         }},
        {"numbers, a count just past the bytes", Write(QurenSupportedSinglePatternExposureInternal()), 8, u64(1),
         [](const std::string& b) {
             // A count of 1 asks for one 8-byte number that the archive does not contain.
             QurenSupportedSinglePatternExposureInternal r;
             Read(b, r);
         }},
        // An empty list of records ends with its count and item version.
        {"records", Write(QurenSupportedCapturingModesInternal()), 12, u64(huge),
         [](const std::string& b) {
             QurenSupportedCapturingModesInternal r;
             Read(b, r);
         }},
        // An empty text ends with its length.
        {"text", Write(HardwareIdentificationInternal(std::string())), 8, u64(huge),
         [](const std::string& b) {
             HardwareIdentificationInternal r;
             Read(b, r);
         }},
        // An empty matrix ends with its size.
        {"matrix", Write(QurenReprojectionMapInternal()), 8, i32x2(0x7fffffff, 0x7fffffff),
         [](const std::string& b) {
             QurenReprojectionMapInternal r;
             Read(b, r);
         }},
        {"matrix of 2^31 x 2^20 bytes' worth", Write(QurenReprojectionMapInternal()), 8, i32x2(1 << 20, 1 << 11),
         [](const std::string& b) {
             // 2^20 by 2^11 is 2^31 elements, none of which is present in the archive.
             QurenReprojectionMapInternal r;
             Read(b, r);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.bytes.size(), c.at);
        std::string bytes = c.bytes;
        // The replacement has the lie's own length, so the archive keeps its size and only the
        // count changes.
        bytes.replace(bytes.size() - c.at, c.lie.size(), c.lie);
        try {
            c.read(bytes);
            ADD_FAILURE() << "read";
        } catch (const boost::archive::archive_exception& e) {
            // Every lie must fail as a stream error, the same way a cut archive does.
            EXPECT_EQ(e.code, boost::archive::archive_exception::input_stream_error);
        }
        // The unchanged bytes still read.
        EXPECT_NO_THROW(c.read(c.bytes));
    }
}

} // namespace
