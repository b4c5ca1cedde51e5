#pragma once

#include <kitbase/IntrinsicParams.h>
#include <tesk/core/Grid.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/SpaceDefinition.h>
#include <tesk/tesk_export.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

// Camera intrinsics with lens distortion and the view matrix into camera
// coordinates. The coefficients are stored k1, k2, k3, p1, p2, not in the
// order k1, k2, p1, p2, k3 of usual calibrations: convert by name. The JSON
// form is that of the intrinsics alone. Inside a scan the view matrix is
// derived from the camera pose and replaced whenever the pose changes.
struct TESK_EXPORT ScanCameraParams : public utils::IntrinsicParams
{
    float k1 = 0.0f; // radial, r² term
    float k2 = 0.0f; // radial, r⁴ term
    float k3 = 0.0f; // radial, r⁶ term
    float p1 = 0.0f; // tangential
    float p2 = 0.0f; // tangential
    glm::mat4 viewMatrix = glm::mat4(1.0f);

    ScanCameraParams() = default;
    ScanCameraParams(const ScanCameraParams&) = default;
    ScanCameraParams& operator=(const ScanCameraParams&) = default;
};

// An ordered point cloud: points measured on the pixel grid of a camera.
// Besides the properties of a point cloud it keeps a grid of width × height
// cells holding the index of the point measured there (INVALID_INDEX when
// free), the cell of every point, the camera pose and its parameters, and an
// optional time stamp. Every operation that adds, removes or moves points
// keeps the grid and the point order consistent.
//
// A value without locks: one thread at a time.
class TESK_EXPORT Scan : public PointCloud
{
public:
    // Content of a free cell and the "no point" result.
    static const uint32_t INVALID_INDEX = 0xFFFFFFFFu;
    // The camera frame the view matrix maps into: looking along -Z, +Y up, +X right.
    static const glm::vec3 CAMERA_SPACE_FORWARD;
    static const glm::vec3 CAMERA_SPACE_UP;
    static const glm::vec3 CAMERA_SPACE_RIGHT;

    Scan();
    Scan(const Scan& other);
    // The source may afterwards only be destroyed or assigned to.
    Scan(Scan&& other);
    Scan& operator=(const Scan& other);
    Scan& operator=(Scan&& other);
    ~Scan() override;

    bool Import(const std::string& path) override;
    bool Export(const std::string& path) const override;
    // Capacity becomes max(n, size); the cell list is given room for n.
    void Reserve(uint32_t n) override;
    void ShrinkToFit() override;
    // Empties the grid to 0 × 0 and removes every point; the camera, the time
    // stamp and the space stay.
    void Clear() override;
    // Also moves the camera position and turns the camera basis.
    void Transform(const glm::mat4& m, const std::optional<utils::SpaceDefinition>& space) override;

    // Adds the properties of other that this scan lacks and takes its space,
    // resolution and camera; no point is added.
    using PointCloud::ClonePropertiesOf;
    virtual void ClonePropertiesOf(const Scan& other);

    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    glm::uvec2 GetResolution() const;
    // Points whose cells fall outside the new grid are erased first.
    void SetResolution(const glm::uvec2& resolution);
    // The cell of every point, in point order.
    const std::vector<glm::uvec2>& GetCoords() const;

    bool IsPointAt(const glm::uvec2& cell) const;
    bool IsPointAt(uint32_t x, uint32_t y) const;
    // INVALID_INDEX for a free cell or one outside the grid.
    uint32_t GetPointAt(const glm::uvec2& cell) const;
    uint32_t GetPointAt(uint32_t x, uint32_t y) const;
    // Adds a point at a free cell inside the grid and returns its index, else
    // INVALID_INDEX. The capacity doubles when full. The new point's values
    // are unspecified; the caller writes them.
    uint32_t AddPointAt(const glm::uvec2& cell);
    uint32_t AddPointAt(uint32_t x, uint32_t y);
    // All or nothing: every cell must lie inside the grid, be free and be
    // named once; then returns the index of the first new point (the current
    // size for an empty list), else INVALID_INDEX with nothing changed.
    uint32_t AddPointsAt(const std::vector<glm::uvec2>& cells);

    // The view matrix of params is replaced by the one of the camera pose.
    void SetCameraParams(const ScanCameraParams& params);
    const ScanCameraParams& GetCameraParams() const;
    void SetCameraPosition(const glm::vec3& position);
    const glm::vec3& GetCameraPosition() const;
    // basis: its columns are the camera's axes in scan coordinates, read as
    // definition says which is up and which is forward.
    void SetCameraBasis(const glm::mat3& basis, const utils::BasisDefinition& definition);
    // The camera basis seen through another basis definition.
    glm::mat3 GetCameraBasis(const utils::BasisDefinition& target) const;
    // Re-expresses the stored basis in target; the view matrix is kept.
    void ChangeCameraBasisDefinition(const utils::BasisDefinition& target);
    utils::BasisDefinition GetCameraBasisDefinition() const;
    std::string GetCameraBasisDefinitionId() const;
    glm::vec3 GetCameraForward() const;
    glm::vec3 GetCameraUp() const;
    // Projects a point through the view matrix and the distorted pinhole model
    // into pixel coordinates, pixel centres at .5. False, uv untouched, for a
    // point on the camera plane.
    static bool GetCameraUV(const glm::vec3& point, const ScanCameraParams& params, glm::vec2& uv);

    std::optional<double> GetTimestamp() const;
    void SetTimestamp(std::optional<double> timestamp);

    // Maps indexed [x][y]: distances of the points from the camera position
    // (or origin), 0 at free cells; point indices, INVALID_INDEX at free cells.
    static std::vector<std::vector<float>> ComputeDepthMap(const Scan& scan);
    static std::vector<std::vector<float>> ComputeDepthMap(const Scan& scan, const glm::vec3& origin);
    static std::vector<std::vector<uint32_t>> ComputeIndexMap(const Scan& scan);

protected:
    void MakeCloneOf(const Scan& other);
    // Also drops the last n cells and rebuilds the grid from the remaining ones.
    void TruncateSize(size_t n) override;

private:
    // A scan's points come only with their cells.
    bool Resize(uint32_t n) override;
    bool Append(const PointCloud& other) override;
    void ExecuteCopyCommands(const std::vector<CopyCommand>& commands) override;

    bool IsNullPointAt(const glm::uvec2& cell) const;
    bool IsNullPointAt(uint32_t x, uint32_t y) const;
    void UpdateCameraViewMatrix();
    glm::vec3 GetCameraAxis(uint8_t code) const;

    Grid<unsigned> indexGrid;
    std::vector<glm::uvec2> coords;
    glm::vec3 cameraPosition = glm::vec3(0.0f);
    glm::mat3 cameraBasis = glm::mat3(1.0f);
    utils::BasisDefinition cameraBasisDefinition;
    ScanCameraParams cameraParams;
    std::optional<double> timestamp;
};

// Black points (all channels within 1e-6 of 0) take the colour of the last
// non-black grid neighbour, in the order above, below, left, right, lying
// within maxDistance; the others are dropped. Kept points keep their order and
// cells. Empty when the scan has no colours, holds its colours or positions
// in another layout than three floats, or a run cannot be copied.
TESK_EXPORT std::optional<Scan> FilterBlackPoints(const Scan& scan, float maxDistance);

} // namespace tesk
