#pragma once

#include <tesk/core/C_PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/tesk_export.h>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace tesk {

// The plain-pointer facade of an ordered scan: the point-cloud operations of
// C_PointCloud plus the grid and camera. The camera basis is always read and
// written in the axes of the "TESK Camera" space. Ownership and threading as
// for C_PointCloud.
class TESK_EXPORT C_Scan : public C_PointCloud
{
public:
    // Equal to Scan's constants of the same name.
    static const glm::vec3 CAMERA_SPACE_FORWARD;
    static const glm::vec3 CAMERA_SPACE_UP;
    static const glm::vec3 CAMERA_SPACE_RIGHT;

    C_Scan();
    // The copy holds a copy of the whole scan.
    C_Scan(const C_Scan& other);
    C_Scan& operator=(const C_Scan& other);
    C_Scan(C_Scan&& other) noexcept;
    C_Scan& operator=(C_Scan&& other) noexcept;
    ~C_Scan() override;

    unsigned GetWidth() const;
    unsigned GetHeight() const;
    void SetResolution(const glm::uvec2& resolution);
    glm::uvec2 GetResolution() const;

    void SetCameraParams(const ScanCameraParams& params);
    const ScanCameraParams& GetCameraParams() const;
    void SetCameraPosition(const glm::vec3& position);
    const glm::vec3& GetCameraPosition() const;
    void SetCameraBasis(const glm::mat3& basis);
    glm::mat3 GetCameraBasis() const;

    // The first of GetSize() cells, the cell of each point in point order.
    const glm::uvec2* GetCoords() const;
    bool IsPointAt(const glm::uvec2& cell) const;
    bool IsPointAt(unsigned x, unsigned y) const;
    // Index of the new point, or Scan::INVALID_INDEX.
    unsigned AddPointAt(const glm::uvec2& cell);
    unsigned AddPointAt(unsigned x, unsigned y);
    // All or nothing; index of the first new point, or Scan::INVALID_INDEX.
    unsigned AddPointsAt(const glm::uvec2* cells, unsigned count);
    unsigned GetPointAt(const glm::uvec2& cell) const;
    unsigned GetPointAt(unsigned x, unsigned y) const;

    static bool GetCameraUV(const glm::vec3& point, const ScanCameraParams& params, glm::vec2& uv);

protected:
    Scan& GetScan();
    const Scan& GetScan() const;
};

} // namespace tesk
