/*
 * Writes point clouds, meshes and scans as binary little-endian PLY files through the ply C
 * library. Each public function opens a handle with CreateFile, hands it to an exporter that
 * closes it on destruction, and calls Export. Export declares elements and properties in
 * WriteHeader, commits them with ply_write_header and then streams values in WriteBody. WriteBody
 * must emit exactly the properties WriteHeader declared, in the same order, reading through the
 * FloatRows that WriteHeader stored. Every library failure is raised as std::runtime_error and
 * caught in the public function, which logs it and returns false.
 */
#include <tesk/io/ExportPly.h>

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/core/SpaceDefinition.h>
#include <tesk/core/Triangulation.h>

#include <kitbase/Log.h>

#include <ply/Ply.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesk {

namespace {

std::string FloatText(double value)
{
    // Only feeds error messages; a float widened to double prints with %f at most 39 integer
    // digits, a sign and six decimals, so 64 bytes hold it.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    return buffer;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Three floats per point of a standard property, and the distance in floats
// from one point's first to the next one's. Positions and normals are read as
// three floats; colours as three or four (RGBA, alpha not written). Any other
// layout is refused before the header is written, so no file body is ever
// made from bytes of the wrong kind.
struct FloatRows
{
    // True whenever the property exists, even when its data pointer is null.
    bool present = false;
    const float* data = nullptr;
    // 3 for vec3 rows, 4 for RGBA colours; 0 when absent.
    size_t stride = 0;
};

// Tries three floats first, then four for colours only, else throws with the element size; an
// absent property yields {false, nullptr, 0}. Example: colours stored as 16-byte vec4 get stride
// 4, so point 2 reads floats 8, 9 and 10 and skips alpha at 11.
FloatRows ViewFloatRows(const PointCloud& cloud, const std::string& name)
{
    FloatRows rows;
    const PropertyView<const glm::vec3> triple = cloud.View<glm::vec3>(name);
    if (!triple.present)
        return rows;
    // Null data only for a cloud without capacity, whose points are never read.
    if (triple.Fits())
        return {true, triple.data != nullptr ? &triple.data->x : nullptr, 3};
    if (name == PointCloud::COLORS)
    {
        const PropertyView<const glm::vec4> quadruple = cloud.View<glm::vec4>(name);
        if (quadruple.Fits())
            return {true, quadruple.data != nullptr ? &quadruple.data->x : nullptr, 4};
    }
    // Normals stored as vec4, for example, end here with "16 bytes per point".
    throw std::runtime_error("Unable to export property " + Quoted(name) + " of " +
                             std::to_string(triple.elementSize) + " bytes per point.");
}

// Owns one library handle; copying is deleted because two copies would close the same handle
// twice.
class PlyExporterInterface
{
public:
    explicit PlyExporterInterface(p_ply handle) : ply(handle) {}
    PlyExporterInterface(const PlyExporterInterface&) = delete;
    PlyExporterInterface& operator=(const PlyExporterInterface&) = delete;

    // Closing writes out what the library still buffers; a failure there has
    // nothing left to report it to.
    virtual ~PlyExporterInterface() { ply_close(ply); }

    // The header must be fully declared before ply_write_header, and body values must follow in
    // declaration order; each stage's exception is rewrapped with the stage named.
    void Export()
    {
        try
        {
            WriteHeader();
        }
        catch (const std::exception& error)
        {
            throw std::runtime_error(std::string("PLY header building failed: ") + error.what());
        }
        if (!ply_write_header(ply))
            throw std::runtime_error("PLY header writing failed.");
        try
        {
            WriteBody();
        }
        catch (const std::exception& error)
        {
            throw std::runtime_error(std::string("PLY body writing failed: ") + error.what());
        }
    }

protected:
    virtual void WriteHeader() = 0;
    virtual void WriteBody() = 0;

    void AddElement(const char* name, long count)
    {
        if (!ply_add_element(ply, name, count))
            throw std::runtime_error("Unable to add element " + Quoted(name));
    }

    void AddProperty(const std::string& name, e_ply_type type)
    {
        // Every property added this way is scalar; the list property goes through
        // ply_add_list_property instead.
        if (!ply_add_property(ply, name.c_str(), type, type, type))
            throw std::runtime_error("Unable to add property " + Quoted(name));
    }

    void AddObjInfo(const std::string& text)
    {
        if (!ply_add_obj_info(ply, text.c_str()))
            throw std::runtime_error("Unable to add object info " + Quoted(text));
    }

    void WriteFloat(float value)
    {
        // ply_write takes a double; the library converts it to the property's declared type.
        if (!ply_write(ply, value))
            throw std::runtime_error("Unable to write value " + Quoted(FloatText(value)));
    }

    void WriteInteger(long long value)
    {
        // Passing through double is exact for integers up to 2^53, well above any face index or
        // colour byte.
        if (!ply_write(ply, static_cast<double>(value)))
            throw std::runtime_error("Unable to write value " + Quoted(std::to_string(value)));
    }

    // c × 255 truncated to 32 bits, low byte kept: values outside 0..1 wrap.
    void WriteColorChannel(float channel)
    {
        // Worked: 0.5 → 127.5 → 127, 1.0 → 255, 1.2 → 306 → 50, −0.1 → −25 → 231. The range test
        // keeps the float-to-int cast defined; NaN and values beyond 32 bits write 0.
        const float scaled = channel * 255.0f;
        const int32_t whole = (scaled > -2147483648.0f && scaled < 2147483648.0f) ? static_cast<int32_t>(scaled) : 0;
        WriteInteger(static_cast<uint8_t>(static_cast<uint32_t>(whole) & 0xFFu));
    }

    // Order x, y, z, then nx, ny, nz, then red, green, blue is the order WriteBody writes each
    // vertex in.
    void AddVertexProperties(bool normals, bool colors)
    {
        for (const char* name : {"x", "y", "z"})
            AddProperty(name, PLY_FLOAT);
        if (normals)
            for (const char* name : {"nx", "ny", "nz"})
                AddProperty(name, PLY_FLOAT);
        if (colors)
            for (const char* name : {"red", "green", "blue"})
                AddProperty(name, PLY_UCHAR);
    }

    p_ply ply;
};

// Writes one vertex element from a cloud it does not own; the cloud must outlive the exporter.
class PlyPointCloudExporter : public PlyExporterInterface
{
public:
    PlyPointCloudExporter(p_ply handle, const PointCloud* cloud) : PlyExporterInterface(handle), cloud(cloud) {}

protected:
    void WriteHeader() override
    {
        positions = ViewFloatRows(*cloud, PointCloud::POSITIONS);
        normals = ViewFloatRows(*cloud, PointCloud::NORMALS);
        colors = ViewFloatRows(*cloud, PointCloud::COLORS);
        // Refused here, before ply_write_header, so no header is committed for a cloud without
        // positions.
        if (!positions.data)
            throw std::runtime_error("Unable to export point cloud which has no position data.");
        // A property that exists but has null data would be declared in the header yet have
        // nothing to write.
        if ((normals.present && !normals.data) || (colors.present && !colors.data))
            throw std::runtime_error("Unable to export point cloud whose properties have no data.");
        AddElement("vertex", static_cast<long>(cloud->GetSize()));
        AddVertexProperties(normals.present, colors.present);
    }

    void WriteBody() override
    {
        // Point i starts at i × stride, so vec3 and vec4 colours are read through the same loop.
        for (uint32_t i = 0; i < cloud->GetSize(); ++i)
        {
            for (size_t c = 0; c < 3; ++c)
                WriteFloat(positions.data[i * positions.stride + c]);
            if (normals.data)
                for (size_t c = 0; c < 3; ++c)
                    WriteFloat(normals.data[i * normals.stride + c]);
            if (colors.data)
                for (size_t c = 0; c < 3; ++c)
                    WriteColorChannel(colors.data[i * colors.stride + c]);
        }
    }

    const PointCloud* cloud;
    FloatRows positions;
    FloatRows normals;
    FloatRows colors;
};

// Adds a face element after the vertices; the mesh's points and faces must be non-null, which
// ExportPlyMesh checks before constructing it.
class PlyMeshExporter : public PlyPointCloudExporter
{
public:
    PlyMeshExporter(p_ply handle, const Mesh* mesh) : PlyPointCloudExporter(handle, mesh->points.get()), mesh(mesh)
    {
    }

protected:
    void WriteHeader() override
    {
        PlyPointCloudExporter::WriteHeader();
        AddElement("face", static_cast<long>(mesh->faces->GetFaceCount()));
        // Each face is a list with a uchar count and int indices, so the body writes 3 and then
        // three indices.
        if (!ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT))
            throw std::runtime_error("Unable to add property " + Quoted("vertex_indices"));
    }

    void WriteBody() override
    {
        PlyPointCloudExporter::WriteBody();
        const uint32_t vertexCount = mesh->points->GetSize();
        const std::vector<glm::uvec3>& faces = mesh->faces->GetFaces();
        for (size_t i = 0; i < faces.size(); ++i)
        {
            WriteInteger(3);
            for (int c = 0; c < 3; ++c)
            {
                // An index past the vertices would make a file whose faces
                // point nowhere; one past the int range the library refuses itself.
                if (faces[i][c] >= vertexCount && faces[i][c] <= 0x7FFFFFFFu)
                    throw std::runtime_error("Face " + std::to_string(i) + " refers to vertex " +
                                             std::to_string(faces[i][c]) + " past the " +
                                             std::to_string(vertexCount) + " vertices.");
                WriteInteger(faces[i][c]);
            }
        }
    }

    const Mesh* mesh;
};

// Holds its own copy of the scan, so moving it into the standard space leaves the caller's scan
// untouched.
class PlyScanExporter : public PlyExporterInterface
{
public:
    PlyScanExporter(p_ply handle, const Scan& source) : PlyExporterInterface(handle), scan(source)
    {
        // Readers of these files expect the standard camera or marker space.
        if (const std::optional<utils::SpaceDefinition> space = source.GetSpace())
        {
            // Only camera and marker spaces are converted; a scan in any other space, or without
            // one, is written as it is.
            if (space->category == utils::SpaceCategory::Camera)
                scan.TransformToSpace(utils::QUREN_CAMERA_SPACE);
            else if (space->category == utils::SpaceCategory::Marker)
                scan.TransformToSpace(utils::QUREN_MARKER_SPACE);
        }
    }

protected:
    void WriteHeader() override
    {
        positions = ViewFloatRows(scan, PointCloud::POSITIONS);
        normals = ViewFloatRows(scan, PointCloud::NORMALS);
        colors = ViewFloatRows(scan, PointCloud::COLORS);
        if (!positions.data)
            throw std::runtime_error("Unable to export scan which has no position data.");
        // Dataless normals or colours are tolerated only for a scan without points.
        if (scan.GetSize() > 0 && ((normals.present && !normals.data) || (colors.present && !colors.data)))
            throw std::runtime_error("Unable to export scan whose properties have no data.");
        const std::optional<utils::SpaceDefinition> space = scan.GetSpace();
        // The vertex element is flat, so the grid size travels in this obj_info line.
        AddObjInfo("Tarvesko PLY PointCloud (Width = " + std::to_string(scan.GetWidth()) +
                   "; Height = " + std::to_string(scan.GetHeight()) + "Ordered)");
        AddObjInfo("Point space id: " + (space ? space->id : std::string("N/A")));
        AddObjInfo("Exported by TESK PLY exporter.");

        // Multiplied in 64 bits so the product cannot wrap; 65536 × 65536 = 2^32 exceeds the int
        // range and is refused instead of cast to long.
        const uint64_t cells = static_cast<uint64_t>(scan.GetWidth()) * scan.GetHeight();
        if (cells > 0x7FFFFFFFu)
            throw std::runtime_error("Unable to add element " + Quoted("vertex"));
        AddElement("vertex", static_cast<long>(cells));
        AddVertexProperties(normals.present, colors.present);

        // Four one-instance elements follow the vertices: 3 + 9 camera values, 9 matrix, 15
        // distortion and 2 resolution values, matching what WriteBody writes after the grid.
        AddElement("camera", 1);
        for (const char* name : {"view_px", "view_py", "view_pz"})
            AddProperty(name, PLY_FLOAT);
        for (const char* axis : {"x", "y", "z"})
            for (const char* component : {"x", "y", "z"})
                AddProperty(std::string(axis) + "_axis" + component, PLY_FLOAT);
        AddElement("camera_matrix", 1);
        for (int i = 0; i < 9; ++i)
            AddProperty("cm" + std::to_string(i), PLY_FLOAT);
        AddElement("distortion_matrix", 1);
        for (int i = 0; i < 15; ++i)
            AddProperty("dm" + std::to_string(i), PLY_FLOAT);
        AddElement("camera_resolution", 1);
        AddProperty("width", PLY_FLOAT);
        AddProperty("height", PLY_FLOAT);
    }

    void WriteBody() override
    {
        // Row by row, one vertex per cell, exactly width × height vertices as declared; a free
        // cell writes zeros for every declared property.
        for (uint32_t y = 0; y < scan.GetHeight(); ++y)
        {
            for (uint32_t x = 0; x < scan.GetWidth(); ++x)
            {
                const uint32_t index = scan.GetPointAt(x, y);
                const bool empty = index == Scan::INVALID_INDEX;
                for (size_t c = 0; c < 3; ++c)
                    WriteFloat(empty ? 0.0f : positions.data[size_t(index) * positions.stride + c]);
                if (normals.present)
                    for (size_t c = 0; c < 3; ++c)
                        WriteFloat(empty ? 0.0f : normals.data[size_t(index) * normals.stride + c]);
                if (colors.present)
                    for (size_t c = 0; c < 3; ++c)
                        WriteColorChannel(empty ? 0.0f : colors.data[size_t(index) * colors.stride + c]);
            }
        }

        glm::vec3 position = scan.GetCameraPosition();
        if (const std::optional<utils::SpaceDefinition> space = scan.GetSpace())
        {
            if (space->category == utils::SpaceCategory::Camera)
                position = space->GetConversionTo(utils::QUREN_CAMERA_SPACE) * position;
            else if (space->category == utils::SpaceCategory::Marker)
                position = space->GetConversionTo(utils::QUREN_MARKER_SPACE) * position;
        }
        for (int c = 0; c < 3; ++c)
            WriteFloat(position[c]);
        // Column k of the basis fills the k_axisx, k_axisy and k_axisz properties, in header
        // order.
        const glm::mat3 basis = scan.GetCameraBasis(utils::QUREN_CAMERA_SPACE);
        for (int column = 0; column < 3; ++column)
            for (int c = 0; c < 3; ++c)
                WriteFloat(basis[column][c]);

        const ScanCameraParams& params = scan.GetCameraParams();
        const float cameraMatrix[9] = {params.fx, 0.0f, params.cx, 0.0f, params.fy, 0.0f, params.cy, 0.0f, 0.0f};
        for (float value : cameraMatrix)
            WriteFloat(value);
        // k1, k2, p1, p2 and k3 fill dm0 to dm4; aggregate initialisation sets dm5 to dm14 to
        // zero.
        float distortion[15] = {params.k1, params.k2, params.p1, params.p2, params.k3};
        for (float value : distortion)
            WriteFloat(value);
        WriteFloat(static_cast<float>(scan.GetWidth()));
        WriteFloat(static_cast<float>(scan.GetHeight()));
    }

    Scan scan;
    FloatRows positions;
    FloatRows normals;
    FloatRows colors;
};

// No error callback or user data is given to the library; on success the caller owns the handle
// and must see it closed.
p_ply CreateFile(const std::string& path)
{
    p_ply ply = ply_create(path.c_str(), PLY_LITTLE_ENDIAN, nullptr, 0, nullptr);
    if (!ply)
        throw std::runtime_error("Unable to open file " + Quoted(path) + " for writing.");
    return ply;
}

} // namespace

bool ExportPlyPointCloud(const PointCloud& cloud, const std::string& path)
{
    try
    {
        p_ply ply = CreateFile(path);
        // Constructed before the size check so its destructor closes the handle when the check
        // throws.
        PlyPointCloudExporter exporter(ply, &cloud);
        if (cloud.GetSize() == 0)
            throw std::invalid_argument("Can not export mesh without points.");
        exporter.Export();
        return true;
    }
    catch (const std::exception& error)
    {
        ulog::Fail(std::string("PLY header building failed: ") + error.what(), "tesk::ExportPlyPointCloud");
        return false;
    }
}

bool ExportPlyScan(const Scan& scan, const std::string& path)
{
    try
    {
        p_ply ply = CreateFile(path);
        // The scan is copied into the exporter; changes made there do not reach the caller.
        PlyScanExporter exporter(ply, scan);
        exporter.Export();
        return true;
    }
    catch (const std::exception& error)
    {
        ulog::Fail(std::string("PLY header building failed: ") + error.what(), "tesk::ExportPlyScan");
        return false;
    }
}

bool ExportPlyMesh(const Mesh& mesh, const std::string& path)
{
    try
    {
        p_ply ply = CreateFile(path);
        // Checked before any exporter owns the handle, so it is closed here; the exporter's
        // constructor dereferences points and WriteHeader dereferences faces.
        if (!mesh.points || mesh.points->GetSize() == 0)
        {
            ply_close(ply);
            throw std::invalid_argument("Can not export mesh without points.");
        }
        if (!mesh.faces)
        {
            ply_close(ply);
            throw std::invalid_argument("Can not export mesh without faces. Did you mean export point cloud?");
        }
        PlyMeshExporter exporter(ply, &mesh);
        exporter.Export();
        return true;
    }
    catch (const std::exception& error)
    {
        ulog::Fail(std::string("PLY header building failed: ") + error.what(), "tesk::ExportPlyPointCloud");
        return false;
    }
}

} // namespace tesk
