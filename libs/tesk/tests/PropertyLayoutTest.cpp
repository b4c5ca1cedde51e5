// Standard properties held at another element size than the one the library
// reads them with. Every public operation that reads or writes "positions",
// "normals", "colors", "uvs" or "intensities" as a fixed type is run on a
// cloud, a scan and a mesh carrying one of them at each data type (and at an
// odd custom size): it must refuse or leave that property alone as its row
// says, log why under its own name, change nothing it refuses, and never read
// or write past a buffer (the sanitizer build checks the last part).

#include <tesk/core/C_PointCloud.h>
#include <tesk/core/DynamicScan.h>
#include <tesk/core/KdTree.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/NormalEstimation.h>
#include <tesk/core/Octree.h>
#include <tesk/core/PclConversions.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/PointCloudOperations.h>
#include <tesk/core/Scan.h>
#include <tesk/core/Triangulation.h>
#include <tesk/io/AssimpImporter.h>
#include <tesk/io/Export.h>

#include "TestUtil.h"

#include <assimp/mesh.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tesk::DataType;
using tesk::PointCloud;
using tesk_test::LogCapture;
using Type = utils::LogEntry::Type;

// Clouds that may also hold a property of a caller-defined element size, as
// the block-file reader makes them for a stored custom property.
template <typename Base>
class Open : public Base
{
public:
    using PointCloud::AddProperty;
};

// The wrapper over a given cloud, as its derived facades build it.
class Wrapper : public tesk::C_PointCloud
{
public:
    // Hands C_PointCloud a fresh copy of the given cloud, so an operation run through the wrapper
    // leaves the subject's own cloud untouched and usable as the "before" side of a comparison.
    explicit Wrapper(const PointCloud& cloud)
        : C_PointCloud(new PointCloud(cloud))
    {
    }
    using C_PointCloud::GetPointCloud;
};

// One way of storing a property: label names the case in the trace, and size is the element size
// in bytes, passed straight to AddProperty when type is Custom.
struct Layout
{
    const char* label;
    DataType type;
    size_t size;
};

// Every data type, and a custom property of an odd size.
const std::vector<Layout> LAYOUTS = {
    {"Float", DataType::Float, 4},     {"Vec3", DataType::Vec3, 12}, {"Vec2", DataType::Vec2, 8},
    {"Color3f", DataType::Color3f, 12}, {"Vec4", DataType::Vec4, 16}, {"Custom7", DataType::Custom, 7},
};

// The layout the library reads a standard property with; Expected compares a case's layout size
// against the size of this type.
struct Standard
{
    std::string name;
    DataType type;
};

const std::vector<Standard> STANDARD = {
    {PointCloud::POSITIONS, DataType::Vec3}, {PointCloud::NORMALS, DataType::Vec3},
    {PointCloud::COLORS, DataType::Color3f}, {PointCloud::UVS, DataType::Vec2},
    {PointCloud::INTENSITIES, DataType::Float},
};

// Matches the four values each Fill writes and the four pixels of the 2x2 scan; rows compare sizes
// against POINTS or POINTS - 1.
constexpr uint32_t POINTS = 4;

// Order matters: operator<< indexes its names by the enumerator's value, and the test tallies by
// it as a map key.
enum class Outcome
{
    Works,      // as with every property at its standard layout
    Refused,    // false / empty / nothing done, data unchanged
    PartlyDone, // done without the misfit property, which stays as it was
    Broken,     // anything else: a half-done or inconsistent result
};

std::ostream& operator<<(std::ostream& out, Outcome outcome)
{
    // One name per enumerator in declaration order; a new Outcome needs a name added here or the
    // lookup reads past the array.
    const char* names[] = {"Works", "Refused", "PartlyDone", "Broken"};
    return out << names[static_cast<int>(outcome)];
}

// Cloud and Mesh build the same kind of cloud; only Scan and DynamicScan go through MakeScan.
enum class Kind
{
    Cloud,
    Scan,
    DynamicScan,
    Mesh,
};

// The thing an operation runs on: for a mesh, cloud is its points.
struct Subject
{
    // Shared with mesh.points, so a mesh operation and the byte checks on cloud look at the same
    // data.
    std::shared_ptr<PointCloud> cloud;
    tesk::Mesh mesh;

    // A reference dynamic_cast throws std::bad_cast when cloud is not a Scan, so this is only
    // called from rows of Kind::Scan.
    tesk::Scan& AsScan() { return dynamic_cast<tesk::Scan&>(*cloud); }
};

std::vector<unsigned char> Bytes(const PointCloud& cloud, const std::string& name)
{
    // A missing property and one with null data both give an empty vector, so they compare equal
    // to each other.
    const std::optional<tesk::PointCloudProperty> property = cloud.GetProperty(name);
    if (!property || property->data == nullptr)
        return {};
    const auto* data = static_cast<const unsigned char*>(property->data);
    // Copies GetSize() * elementSize bytes, the whole property at whatever layout it holds; a
    // Custom7 property on four points gives 28 bytes.
    return std::vector<unsigned char>(data, data + size_t(cloud.GetSize()) * property->elementSize);
}

bool Changed(const PointCloud& before, const PointCloud& after, const std::string& name)
{
    // Compares raw bytes, so it also notices changes to a misfit property that has no typed
    // meaning.
    return Bytes(before, name) != Bytes(after, name);
}

// The values when the property has T's size, else bytes that are no
// particular value.
template <typename T>
void Fill(PointCloud& cloud, const std::string& name, const std::vector<T>& values)
{
    // View<T> yields data only when the property can be read as T; otherwise the byte pattern
    // below is written instead.
    if (T* data = cloud.View<T>(name).data)
    {
        // Writes values.size() elements, four in every call here, which relies on the cloud
        // already holding POINTS points.
        for (size_t i = 0; i < values.size(); ++i)
            data[i] = values[i];
        return;
    }
    const std::optional<tesk::PointCloudProperty> property = cloud.GetProperty(name);
    // ASSERT_TRUE inside a void helper returns from Fill only, not from the calling test.
    ASSERT_TRUE(property && property->data != nullptr) << name;
    auto* bytes = static_cast<unsigned char*>(property->data);
    // Each byte gets the low eight bits of i * 37 + 11, so bytes 0, 1 and 7 become 11, 48 and 14
    // (270 wrapped).
    for (size_t i = 0; i < size_t(cloud.GetSize()) * property->elementSize; ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
}

// Four points with every standard property at its standard layout, except
// misfit, which holds layout and arbitrary bytes. Point 0 is black.
template <typename Cloud>
void Populate(Cloud& cloud, const std::string& misfit, const Layout& layout)
{
    for (const Standard& standard : STANDARD)
    {
        // Removed first so the add below decides the layout, whatever property of that name the
        // cloud already held.
        cloud.RemoveProperty(standard.name);
        const bool odd = standard.name == misfit;
        // A Custom layout goes through the size overload, since it has no data type the typed
        // overload could use.
        if (odd && layout.type == DataType::Custom)
            cloud.AddProperty(standard.name, layout.size);
        else
            cloud.AddProperty(standard.name, odd ? layout.type : standard.type);
    }
    // Point 3 has x = 4, the only point with x above 3.5 and the only one outside the box from 0
    // to 3; the Erase rows rely on this.
    Fill<glm::vec3>(cloud, PointCloud::POSITIONS, {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}, {4, 3, 3}});
    Fill<glm::vec3>(cloud, PointCloud::NORMALS, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    // Point 0 is black, and points 1 and 2 share a colour.
    Fill<tesk::Color3f>(cloud, PointCloud::COLORS, {{0, 0, 0}, {0.5f, 0.25f, 1}, {0.5f, 0.25f, 1}, {1, 1, 1}});
    Fill<glm::vec2>(cloud, PointCloud::UVS, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    Fill<float>(cloud, PointCloud::INTENSITIES, {0.1f, 0.2f, 0.3f, 0.4f});
}

template <typename ScanType>
std::shared_ptr<PointCloud> MakeScan(const std::string& misfit, const Layout& layout)
{
    auto scan = std::make_shared<Open<ScanType>>();
    // The 2x2 resolution matches the four pixels added below, one point per pixel; ComputeDepthMap
    // and TeskScanToPcl rows index pixel (1, 1).
    scan->SetResolution(glm::uvec2(2, 2));
    scan->AddPointsAt({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    Populate(*scan, misfit, layout);
    return scan;
}

Subject Build(Kind kind, const std::string& misfit, const Layout& layout)
{
    Subject subject;
    switch (kind)
    {
    // Scan kinds get their points from AddPointsAt; the cloud kinds below are sized with Resize
    // instead.
    case Kind::Scan:
        subject.cloud = MakeScan<tesk::Scan>(misfit, layout);
        break;
    case Kind::DynamicScan:
        subject.cloud = MakeScan<tesk::DynamicScan>(misfit, layout);
        break;
    case Kind::Cloud:
    case Kind::Mesh: {
        auto cloud = std::make_shared<Open<PointCloud>>();
        cloud->Resize(POINTS);
        Populate(*cloud, misfit, layout);
        subject.cloud = cloud;
        break;
    }
    }
    // Every subject gets a mesh over its cloud, though only Mesh rows read it.
    subject.mesh.points = subject.cloud;
    subject.mesh.faces = std::make_shared<tesk::Triangulation>();
    // Two triangles over points 0 to 3, so every index stays below POINTS.
    subject.mesh.faces->SetFaces({{0, 1, 2}, {1, 3, 2}});
    return subject;
}

// x by 90 degrees, then moved: a normal along z turns.
const glm::mat4 MOVE = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), glm::radians(90.0f),
                                   glm::vec3(1, 0, 0));

// What a transform did: the positions moved or not, the normals turned or not.
Outcome TransformOutcome(const PointCloud& before, const PointCloud& after)
{
    // Each check compares raw bytes before and after, so a misfit property that was rewritten
    // counts as changed.
    const bool moved = Changed(before, after, PointCloud::POSITIONS);
    const bool turned = Changed(before, after, PointCloud::NORMALS);
    // Turning normals without moving positions is Broken; moving positions alone is PartlyDone,
    // matching rows that skip misfit normals.
    if (!moved)
        return turned ? Outcome::Broken : Outcome::Refused;
    return turned ? Outcome::Works : Outcome::PartlyDone;
}

Outcome FromResult(bool result)
{
    // Maps a success flag to Works and a failure to Refused; rows that must also check side
    // effects do so before calling it.
    return result ? Outcome::Works : Outcome::Refused;
}

bool Exists(const std::string& path)
{
    // True only when the file can be opened for reading.
    return std::ifstream(path).good();
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as binary; a file that could not be opened gives an empty string, which
    // TeskRoundTrip treats as Broken.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An export refused leaves no file; one that worked leaves it (then removed).
Outcome ExportOutcome(bool result, const std::vector<std::string>& paths)
{
    // Every path is removed whether or not it exists, so no file is left behind for a later case.
    bool any = false;
    for (const std::string& path : paths)
    {
        any = any || Exists(path);
        std::remove(path.c_str());
    }
    // A true result needs at least one file written, and a false result must leave none; any other
    // pairing is Broken.
    if (result)
        return any ? Outcome::Works : Outcome::Broken;
    return any ? Outcome::Broken : Outcome::Refused;
}

// Written, read back and written again: the same bytes, and the same
// properties with the same data, whatever their layouts.
template <typename T>
Outcome TeskRoundTrip(const T& object, const PointCloud& points, const std::function<const PointCloud&(T&)>& pointsOf)
{
    const std::string first = tesk_test::ScratchPath("first.tesk");
    const std::string second = tesk_test::ScratchPath("second.tesk");
    T copy;
    // Short-circuits: if the first export fails, copy is never imported, and ok is false.
    const bool ok = object.Export(first) && copy.Import(first) && copy.Export(second);
    const std::string a = Slurp(first);
    const std::string b = Slurp(second);
    std::remove(first.c_str());
    std::remove(second.c_str());
    // The two files must be byte-identical, so import followed by export must reproduce every
    // property, including one of a custom size.
    if (!ok || a.empty() || a != b)
        return Outcome::Broken;
    // pointsOf picks the cloud inside T: the object itself for a cloud or scan, its points for a
    // mesh.
    const PointCloud& read = pointsOf(copy);
    // Equal counts plus the loop below means no property is dropped, added or changed in size,
    // type or bytes.
    if (read.GetProperties().size() != points.GetProperties().size())
        return Outcome::Broken;
    for (const tesk::PointCloudProperty& property : points.GetProperties())
    {
        const std::optional<tesk::PointCloudProperty> other = read.GetProperty(property.name);
        if (!other || other->elementSize != property.elementSize || other->dataType != property.dataType ||
            Bytes(read, property.name) != Bytes(points, property.name))
            return Outcome::Broken;
    }
    return Outcome::Works;
}

struct Refusal
{
    // What the operation does when the property misfits: Refused or PartlyDone.
    Outcome outcome;
    // Where the operation logs it; empty for an accessor, which only returns null.
    std::string caller;
};

// One row per operation: the properties it reads or writes at a fixed layout
// and what it does when one of them holds another.
struct Operation
{
    // Names the row in the trace message of each case.
    std::string name;
    Kind kind;
    // Keyed by property name; a property not listed must give Works at every layout, so rows with
    // an empty map expect every case to work.
    std::map<std::string, Refusal> onMisfit;
    // Runs the operation on a fresh subject and reports what it observed, judged from results and
    // bytes, not from the log.
    std::function<Outcome(Subject&)> run;
    // The layouts it accepts for a property, when not only the standard size.
    std::function<bool(const std::string& property, const Layout& layout)> accepts = nullptr;
};

bool AcceptsRgbColors(const std::string& property, const Layout& layout)
{
    // Standard sizes are 8 bytes for uvs, 4 for intensities and 12 otherwise; colors also accept
    // 16, so colors as Vec4 give Works while positions as Vec4 take the row's outcome.
    const size_t standard = property == PointCloud::UVS ? 8 : property == PointCloud::INTENSITIES ? 4 : 12;
    return layout.size == standard || (property == PointCloud::COLORS && layout.size == 16);
}

std::vector<Operation> Operations()
{
    // Copied to std::string so they can serve as keys of each row's onMisfit map.
    const std::string positions = PointCloud::POSITIONS;
    const std::string normals = PointCloud::NORMALS;
    const std::string colors = PointCloud::COLORS;
    const std::string uvs = PointCloud::UVS;
    const std::string intensities = PointCloud::INTENSITIES;
    const Outcome refused = Outcome::Refused;
    const Outcome partly = Outcome::PartlyDone;

    return {
        // ---- point cloud
        {"PointCloud::Transform",
         Kind::Cloud,
         {{positions, {refused, "tesk::PointCloud::Transform"}}, {normals, {partly, "tesk::PointCloud::Transform"}}},
         [](Subject& s) {
             // Taken before the call because Transform changes the cloud in place.
             const PointCloud before = *s.cloud;
             s.cloud->Transform(MOVE, std::nullopt);
             return TransformOutcome(before, *s.cloud);
         }},
        {"PointCloud::TransformToSpace",
         Kind::Cloud,
         {{positions, {refused, "tesk::PointCloud::TransformToSpace"}},
          {normals, {partly, "tesk::PointCloud::Transform"}}},
         [](Subject& s) {
             // Set first so TransformToSpace has a known space to convert from.
             s.cloud->SetSpace(utils::TESK_CAMERA_SPACE);
             const PointCloud before = *s.cloud;
             const bool result = s.cloud->TransformToSpace(utils::QUREN_CAMERA_SPACE);
             const Outcome outcome = TransformOutcome(before, *s.cloud);
             const bool relabelled = s.cloud->GetSpaceId() == utils::QUREN_CAMERA_SPACE.id;
             // The returned flag must agree with whether the points moved and with whether the
             // space id was relabelled.
             if (result != (outcome != Outcome::Refused) || relabelled != result)
                 return Outcome::Broken;
             return outcome;
         }},
        {"PointCloud::Erase(predicate)",
         Kind::Cloud,
         {{positions, {refused, "tesk::PointCloud::Erase"}}, {normals, {refused, "tesk::PointCloud::Erase"}}},
         [](Subject& s) {
             // Only point 3, at x = 4 with normal z = 1, matches, so a successful erase leaves
             // three points.
             const bool result =
                 s.cloud->Erase([](const glm::vec3& p, const glm::vec3& n) { return p.x > 3.5f && n.z > 0.5f; });
             if (result != (s.cloud->GetSize() == POINTS - 1))
                 return Outcome::Broken;
             return FromResult(result);
         }},
        {"FilterBlackPoints(PointCloud)",
         Kind::Cloud,
         {{positions, {refused, "tesk::FilterBlackPoints(PointCloud)"}},
          {colors, {refused, "tesk::FilterBlackPoints(PointCloud)"}}},
         [](Subject& s) {
             const std::optional<PointCloud> result = tesk::FilterBlackPoints(*s.cloud, 10.0f);
             // A produced result must keep all four points.
             if (result && result->GetSize() != POINTS)
                 return Outcome::Broken;
             return FromResult(result.has_value());
         }},
        {"ConvertIntensitiesToColors",
         Kind::Cloud,
         {{colors, {refused, "tesk::ConvertIntensitiesToColors"}},
          {intensities, {refused, "tesk::ConvertIntensitiesToColors"}}},
         [](Subject& s) {
             const PointCloud before = *s.cloud;
             tesk::ConvertIntensitiesToColors(*s.cloud);
             // A successful conversion leaves no intensities and changes the colors; if
             // intensities remain, the colors must be unchanged for the case to count as Refused.
             if (s.cloud->HasIntensities())
                 return Changed(before, *s.cloud, PointCloud::COLORS) ? Outcome::Broken : Outcome::Refused;
             return Changed(before, *s.cloud, PointCloud::COLORS) ? Outcome::Works : Outcome::Broken;
         },
         // Only Color3f colours are written into; a Vec3 of the same size is
         // someone else's data of another type.
         [](const std::string& property, const Layout& layout) {
             // This lambda is consulted only for properties listed in the row, colors and
             // intensities, so the size check below applies to intensities alone.
             if (property == PointCloud::COLORS)
                 return layout.type == DataType::Color3f;
             return layout.size == 4;
         }},
        {"GetPointCloudAabb",
         Kind::Cloud,
         {{positions, {refused, "tesk::GetPointCloudAabb"}}},
         [](Subject& s) {
             const geom::TAabb<3, float> box = tesk::GetPointCloudAabb(*s.cloud);
             // A box with min.x above max.x is read as refused.
             return FromResult(box.min.x <= box.max.x);
         }},
        {"ErasePointsOutsideAabb",
         Kind::Cloud,
         {{positions, {refused, "tesk::ErasePointsOutsideAabb"}}},
         [](Subject& s) {
             // Points 0 to 2 lie within 0..3 on every axis; point 3, at x = 4, does not.
             geom::TAabb<3, float> box;
             box.min = glm::vec3(0.0f);
             box.max = glm::vec3(3.0f);
             tesk::ErasePointsOutsideAabb(box, *s.cloud);
             // Any size other than three counts as Refused, and the byte check in the test then
             // requires the misfit property to be untouched.
             return FromResult(s.cloud->GetSize() == POINTS - 1);
         }},
        {"GetCenterOfGravity and ApproximateSphere",
         Kind::Cloud,
         {{positions, {refused, "tesk::ApproximateSphere"}}},
         [](Subject& s) {
             // Both calls use the same second argument; only ApproximateSphere is expected to log
             // a refusal.
             const glm::vec3 center = tesk::GetCenterOfGravity(*s.cloud, 1);
             const geom::TSphere<3, float> sphere = tesk::ApproximateSphere(*s.cloud, 1);
             const bool numbers = std::isfinite(center.x) && std::isfinite(sphere.center.x);
             // Both centres must be finite and the radius positive for the pair to count as
             // working.
             return FromResult(numbers && sphere.radius > 0.0f);
         }},
        {"Octree and KdTree",
         Kind::Cloud,
         {{positions, {refused, "tesk::Octree"}}},
         [](Subject& s) {
             geom::TAabb<3, float> box;
             box.min = glm::vec3(0.0f);
             // The box 0..5 holds all four points, so a working tree finds four.
             box.max = glm::vec3(5.0f);
             const size_t octree = tesk::Octree(*s.cloud).Find(box).size();
             std::vector<unsigned> inRange;
             tesk::KdTree(*s.cloud).GetPointsInRange(box, &inRange);
             // The octree and the k-d tree must agree; only the octree is expected to log a
             // refusal.
             if (octree != inRange.size())
                 return Outcome::Broken;
             return octree == POINTS ? Outcome::Works : octree == 0 ? Outcome::Refused : Outcome::Broken;
         }},
        {"standard accessors",
         Kind::Cloud,
         {{positions, {refused, ""}}, {normals, {refused, ""}}, {colors, {refused, ""}}, {intensities, {refused, ""}}},
         [](Subject& s) {
             const PointCloud& c = *s.cloud;
             Wrapper wrapper(c);
             // GetUvs is not called, so a misfit uvs property leaves this row at Works.
             const bool all = c.GetPositions() && c.GetNormals() && c.GetColors() && c.GetIntensities();
             const bool wrapped = wrapper.GetPositions() && wrapper.GetNormals() && wrapper.GetIntensities();
             // The wrapper has no colour accessor here; its three accessors must be null or
             // non-null together with the cloud's.
             if (wrapped != bool(c.GetPositions() && c.GetNormals() && c.GetIntensities()))
                 return Outcome::Broken;
             return FromResult(all);
         }},
        {"C_PointCloud::Transform",
         Kind::Cloud,
         {{positions, {refused, "tesk::PointCloud::Transform"}}, {normals, {partly, "tesk::PointCloud::Transform"}}},
         [](Subject& s) {
             Wrapper wrapper(*s.cloud);
             wrapper.Transform(MOVE);
             // Compares the untouched subject cloud with the wrapper's copy, since only the copy
             // was transformed.
             return TransformOutcome(*s.cloud, wrapper.GetPointCloud());
         }},
        {"ExportPointCloud ply",
         Kind::Cloud,
         {{positions, {refused, "tesk::ExportPlyPointCloud"}},
          {normals, {refused, "tesk::ExportPlyPointCloud"}},
          {colors, {refused, "tesk::ExportPlyPointCloud"}}},
         [](Subject& s) {
             const std::string path = tesk_test::ScratchPath("cloud.ply");
             const bool result = tesk::ExportPointCloud(*s.cloud, path);
             // The PLY layer creates the file before the header is built; a
             // refusal must still report false.
             std::remove(path.c_str());
             // Only the flag is judged; a file present after a refusal is not counted against it.
             return FromResult(result);
         },
         AcceptsRgbColors},
        {"PointCloud tesk round trip",
         Kind::Cloud,
         {},
         [](Subject& s) {
             // With no rows, every layout must survive the round trip unchanged.
             return TeskRoundTrip<PointCloud>(*s.cloud, *s.cloud, [](PointCloud& c) -> const PointCloud& { return c; });
         }},

        // ---- scan
        {"Scan::Transform",
         Kind::Scan,
         {{positions, {refused, "tesk::Scan::Transform"}}, {normals, {partly, "tesk::PointCloud::Transform"}}},
         [](Subject& s) {
             const tesk::Scan before = s.AsScan();
             s.AsScan().Transform(MOVE, std::nullopt);
             const Outcome outcome = TransformOutcome(before, s.AsScan());
             // The camera position must move exactly when the points do.
             const bool cameraMoved = before.GetCameraPosition() != s.AsScan().GetCameraPosition();
             return cameraMoved == (outcome != Outcome::Refused) ? outcome : Outcome::Broken;
         }},
        {"DynamicScan::Transform",
         Kind::DynamicScan,
         {{positions, {refused, "tesk::DynamicScan::Transform"}}, {normals, {partly, "tesk::PointCloud::Transform"}}},
         [](Subject& s) {
             auto& scan = dynamic_cast<tesk::DynamicScan&>(*s.cloud);
             const tesk::Scan before = scan;
             scan.Transform(MOVE, std::nullopt);
             const Outcome outcome = TransformOutcome(before, scan);
             // The current transform must differ from the identity exactly when the points moved.
             const bool recorded = scan.GetCurrentTransform() != glm::mat4(1.0f);
             return recorded == (outcome != Outcome::Refused) ? outcome : Outcome::Broken;
         }},
        {"Scan::ComputeDepthMap",
         Kind::Scan,
         {{positions, {refused, "tesk::Scan::ComputeDepthMap"}}},
         [](Subject& s) {
             const std::vector<std::vector<float>> depth = tesk::Scan::ComputeDepthMap(s.AsScan());
             // Size is checked first so depth[1] is only read from a two-row map; pixel (1, 1)
             // holds point 3, which is away from the origin, so its depth should be positive once
             // the map is filled.
             return FromResult(depth.size() == 2 && depth[1][1] > 0.0f);
         }},
        {"FilterBlackPoints(Scan)",
         Kind::Scan,
         {{positions, {refused, "tesk::FilterBlackPoints(Scan)"}}, {colors, {refused, "tesk::FilterBlackPoints(Scan)"}}},
         [](Subject& s) {
             const std::optional<tesk::Scan> result = tesk::FilterBlackPoints(s.AsScan(), 10.0f);
             if (result && result->GetSize() != POINTS)
                 return Outcome::Broken;
             return FromResult(result.has_value());
         }},
        {"TeskScanToPcl",
         Kind::Scan,
         {{positions, {refused, "tesk::conversions::TeskScanToPcl"}},
          {normals, {partly, "tesk::conversions::TeskScanToPcl"}},
          {intensities, {partly, "tesk::conversions::TeskScanToPcl"}}},
         [](Subject& s) {
             const pcl::PointCloud<pcl::PointXYZINormal> cloud = tesk::conversions::TeskScanToPcl(s.AsScan());
             // An empty result counts as Refused; a partial one must still hold all four points
             // with finite positions.
             if (cloud.empty())
                 return Outcome::Refused;
             if (cloud.size() != POINTS || !std::isfinite(cloud.at(1, 1).x))
                 return Outcome::Broken;
             const bool whole = std::isfinite(cloud.at(1, 1).normal_z) && std::isfinite(cloud.at(1, 1).intensity);
             // A skipped normal or intensity shows as a non-finite value, which is read as
             // PartlyDone.
             return whole ? Outcome::Works : Outcome::PartlyDone;
         }},
        {"ComputeNormals",
         Kind::Scan,
         {{positions, {refused, "tesk::ComputeNormals"}}, {normals, {refused, "tesk::ComputeNormals"}}},
         [](Subject& s) {
             // The populated normals are (0, 0, 1), so any write by ComputeNormals shows up as a
             // change and an untouched property reads as Refused.
             const tesk::Scan before = s.AsScan();
             // A window of one cell: too few neighbours, so every normal becomes zero.
             tesk::ComputeNormals(s.AsScan(), 0);
             return FromResult(Changed(before, s.AsScan(), PointCloud::NORMALS));
         }},
        {"ExportScan exr",
         Kind::Scan,
         {{positions, {refused, "tesk::ExportExrScan"}},
          {normals, {refused, "tesk::ExportExrScan"}},
          {colors, {refused, "tesk::ExportExrScan"}},
          {intensities, {refused, "tesk::ExportExrScan"}}},
         [](Subject& s) {
             const std::string base = tesk_test::ScratchPath("scan");
             const bool result = tesk::ExportScan(s.AsScan(), base + ".exr");
             // One file per property, named after the base; ExportOutcome requires none of them to
             // exist after a refusal.
             return ExportOutcome(result, {base + "_positions.exr", base + "_normals.exr", base + "_colors.exr",
                                           base + "_intensities.exr"});
         }},
        {"ExportScan ply",
         Kind::Scan,
         {{positions, {refused, "tesk::ExportPlyScan"}},
          {normals, {refused, "tesk::ExportPlyScan"}},
          {colors, {refused, "tesk::ExportPlyScan"}}},
         [](Subject& s) {
             const std::string path = tesk_test::ScratchPath("scan.ply");
             const bool result = tesk::ExportScan(s.AsScan(), path);
             // Removed regardless of the result, as with the cloud PLY row.
             std::remove(path.c_str());
             return FromResult(result);
         },
         AcceptsRgbColors},
        {"Scan tesk round trip",
         Kind::Scan,
         {},
         [](Subject& s) {
             // The scan is itself the PointCloud whose properties are compared.
             return TeskRoundTrip<tesk::Scan>(s.AsScan(), *s.cloud,
                                              [](tesk::Scan& c) -> const PointCloud& { return c; });
         }},

        // ---- mesh
        {"CalculateTangentArray",
         Kind::Mesh,
         {{positions, {refused, "tesk::CalculateTangentArray"}},
          {normals, {refused, "tesk::CalculateTangentArray"}},
          {uvs, {refused, "tesk::CalculateTangentArray"}}},
         [](Subject& s) {
             const std::vector<glm::vec4> tangents = tesk::CalculateTangentArray(s.mesh);
             // A result must hold one tangent per point; an empty vector counts as Refused.
             if (!tangents.empty() && tangents.size() != POINTS)
                 return Outcome::Broken;
             return FromResult(!tangents.empty());
         }},
        {"ExportMesh obj",
         Kind::Mesh,
         {{positions, {refused, "tesk::ExportAssimpMesh"}},
          {normals, {refused, "tesk::ExportAssimpMesh"}},
          {uvs, {refused, "tesk::ExportAssimpMesh"}},
          {colors, {refused, "tesk::ExportAssimpMesh"}}},
         [](Subject& s) {
             const std::string path = tesk_test::ScratchPath("mesh.obj");
             // Unlike the PLY rows, an OBJ refusal must leave no file behind.
             return ExportOutcome(tesk::ExportMesh(s.mesh, path), {path});
         },
         AcceptsRgbColors},
        {"ExportMesh ply",
         Kind::Mesh,
         {{positions, {refused, "tesk::ExportPlyPointCloud"}},
          {normals, {refused, "tesk::ExportPlyPointCloud"}},
          {colors, {refused, "tesk::ExportPlyPointCloud"}}},
         [](Subject& s) {
             const std::string path = tesk_test::ScratchPath("mesh.ply");
             // The mesh PLY path logs under the point-cloud PLY writer's name, as the row lists.
             const bool result = tesk::ExportMesh(s.mesh, path);
             std::remove(path.c_str());
             return FromResult(result);
         },
         AcceptsRgbColors},
        {"Mesh tesk round trip",
         Kind::Mesh,
         {},
         [](Subject& s) {
             // m.points is the same object as s.cloud, because Build shares it with the mesh.
             return TeskRoundTrip<tesk::Mesh>(s.mesh, *s.cloud,
                                              [](tesk::Mesh& m) -> const PointCloud& { return *m.points; });
         }},
        {"ai_utils::ImportPoints into the cloud",
         Kind::Mesh,
         {{positions, {refused, "ai_utils::ImportPoints"}},
          {normals, {partly, "ai_utils::ImportPoints"}},
          {colors, {partly, "ai_utils::ImportPoints"}},
          {uvs, {partly, "ai_utils::ImportPoints"}}},
         [](Subject& s) {
             // Every imported value differs from what Populate stored, so each property that is
             // imported changes its bytes.
             aiVector3D vertices[POINTS] = {{5, 6, 7}, {6, 6, 7}, {5, 7, 7}, {6, 7, 7}};
             aiVector3D normalData[POINTS] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
             aiColor4D colorData[POINTS] = {{0.1f, 0.2f, 0.3f, 1}, {0.1f, 0.2f, 0.3f, 1}, {0.1f, 0.2f, 0.3f, 1},
                                            {0.1f, 0.2f, 0.3f, 1}};
             aiVector3D uvData[POINTS] = {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
             aiMesh mesh;
             mesh.mNumVertices = POINTS;
             mesh.mVertices = vertices;
             mesh.mNormals = normalData;
             mesh.mColors[0] = colorData;
             mesh.mTextureCoords[0] = uvData;
             const PointCloud before = *s.cloud;
             // With the identity transform the positions are written as given.
             ai_utils::ImportPoints(mesh, glm::mat4(1.0f), *s.cloud);
             // The arrays are the stack's, not the record's to free.
             mesh.mVertices = nullptr;
             mesh.mNormals = nullptr;
             mesh.mColors[0] = nullptr;
             mesh.mTextureCoords[0] = nullptr;
             // Zeroed together with the pointers so the record describes no vertices once it no
             // longer points at the arrays.
             mesh.mNumVertices = 0;
             int imported = 0;
             int kept = 0;
             // Intensities are not supplied by the record, so only these four properties are
             // counted.
             for (const std::string& name :
                  {PointCloud::POSITIONS, PointCloud::NORMALS, PointCloud::COLORS, PointCloud::UVS})
                 (Changed(before, *s.cloud, name) ? imported : kept) += 1;
             // Nothing imported is Refused, everything imported is Works, and a mix is PartlyDone.
             if (imported == 0)
                 return Outcome::Refused;
             return kept == 0 ? Outcome::Works : Outcome::PartlyDone;
         }},
    };
}

Outcome Expected(const Operation& operation, const Standard& standard, const Layout& layout)
{
    // An unlisted property gives Works whatever its layout.
    const auto row = operation.onMisfit.find(standard.name);
    if (row == operation.onMisfit.end())
        return Outcome::Works;
    const bool accepted = operation.accepts ? operation.accepts(standard.name, layout)
                                            : layout.size == tesk::GetDataTypeSize(standard.type);
    return accepted ? Outcome::Works : row->second.outcome;
}

size_t Errors(const LogCapture& log)
{
    size_t count = 0;
    for (const tesk_test::LogMessage& message : log.Messages())
        count += message.type == Type::Error || message.type == Type::Critical;
    return count;
}

bool LoggedErrorUnder(const LogCapture& log, const std::string& caller)
{
    for (const tesk_test::LogMessage& message : log.Messages())
        if (message.type == Type::Error && message.caller == caller)
            return true;
    return false;
}

TEST(PropertyLayout, EveryOperationRefusesOrSkipsAPropertyOfAnotherLayout)
{
    // Counts expected outcomes, not observed ones, over all operations, properties and layouts.
    std::map<Outcome, int> tally;
    for (const Operation& operation : Operations())
    {
        for (const Standard& standard : STANDARD)
        {
            for (const Layout& layout : LAYOUTS)
            {
                SCOPED_TRACE(operation.name + ", \"" + standard.name + "\" as " + layout.label);
                // A fresh subject for each case, so one run cannot affect the next.
                Subject subject = Build(operation.kind, standard.name, layout);
                // Captured before the run so a refused or partial case can be checked to leave the
                // property byte-for-byte as it was.
                const std::vector<unsigned char> stored = Bytes(*subject.cloud, standard.name);
                const Outcome expected = Expected(operation, standard, layout);
                ++tally[expected];

                LogCapture log;
                const Outcome outcome = operation.run(subject);
                // The observed outcome must match the row exactly.
                EXPECT_EQ(outcome, expected);
                if (expected == Outcome::Works)
                {
                    // The streamed message is built only when the expectation fails, that is, when
                    // at least one error was logged, so front() always has a message to read.
                    EXPECT_EQ(Errors(log), 0u) << log.Messages().front().message;
                    continue;
                }
                // Refused or left alone: the property holds what it held.
                EXPECT_EQ(Bytes(*subject.cloud, standard.name), stored);
                // at() cannot throw here: a non-Works expectation only comes from a listed row.
                const std::string& caller = operation.onMisfit.at(standard.name).caller;
                // An empty caller marks an accessor, which may return null but must log no error
                // at all.
                if (caller.empty())
                    EXPECT_EQ(Errors(log), 0u);
                else
                    EXPECT_TRUE(LoggedErrorUnder(log, caller))
                        << (log.Count() ? log.Messages().front().caller + ": " + log.Messages().front().message
                                        : std::string("nothing logged"));
            }
        }
    }
    // Prints the tally of expected outcomes over every case run.
    std::cout << "cases: " << tally[Outcome::Works] << " work, " << tally[Outcome::Refused] << " refused, "
              << tally[Outcome::PartlyDone] << " partly done\n";
}

// A file written by another writer with "normals" of one float per point: it
// opens, writes back the same bytes, and a transform moves the points while
// the four-byte normals stay as they were (and no byte past them is written).
TEST(PropertyLayout, FileWithFloatNormalsOpensWritesBackAndTransforms)
{
    const std::string fixture = std::string(ORVO_TEST_DATA_DIR) + "/cloud_float_normals.tesk";
    PointCloud cloud;
    ASSERT_TRUE(cloud.Import(fixture));
    // The stored cloud holds three points.
    ASSERT_EQ(cloud.GetSize(), 3u);
    const std::optional<tesk::PointCloudProperty> normals = cloud.GetProperty(PointCloud::NORMALS);
    ASSERT_TRUE(normals);
    EXPECT_EQ(normals->dataType, DataType::Float);
    EXPECT_EQ(normals->elementSize, 4u);
    // The typed accessor gives null for normals that are not 12 bytes per point.
    EXPECT_EQ(cloud.GetNormals(), nullptr);
    const std::vector<float> stored = {0.5f, -0.25f, 2.0f};
    // The first twelve bytes must be the three stored floats, read back unchanged.
    ASSERT_EQ(std::memcmp(normals->data, stored.data(), sizeof(float) * 3), 0);

    const std::string copy = tesk_test::ScratchPath("copy.tesk");
    ASSERT_TRUE(cloud.Export(copy));
    // Exporting must reproduce the stored file byte for byte, four-byte normals included.
    EXPECT_EQ(Slurp(copy), Slurp(fixture));
    std::remove(copy.c_str());

    LogCapture log;
    cloud.Transform(glm::translate(glm::mat4(1.0f), glm::vec3(10, 20, 30)), std::nullopt);
    // Exactly one error with this text and caller: the normals are skipped once, not once per
    // point.
    EXPECT_EQ(log.Count(Type::Error,
                        "Can not transform the normals: property 'normals' holds 4 bytes per point, not 12. They "
                        "were left unchanged; the positions were transformed.",
                        "tesk::PointCloud::Transform"),
              1u);
    const glm::vec3* positions = cloud.GetPositions();
    ASSERT_NE(positions, nullptr);
    // Translating by (10, 20, 30) takes stored point 0 at (1, 2, 3) to (11, 22, 33) and point 2 at
    // (-1, 0, 2) to (9, 20, 32).
    EXPECT_EQ(positions[0], glm::vec3(11, 22, 33));
    EXPECT_EQ(positions[2], glm::vec3(9, 20, 32));
    const std::optional<tesk::PointCloudProperty> after = cloud.GetProperty(PointCloud::NORMALS);
    ASSERT_TRUE(after);
    // The normals keep their stored bytes after the transform.
    EXPECT_EQ(std::memcmp(after->data, stored.data(), sizeof(float) * 3), 0);
}

} // namespace
