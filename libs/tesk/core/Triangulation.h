#pragma once

#include <tesk/tesk_export.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace tesk {

// The triangles of a mesh: three vertex indices per face. The faces read as
// a flat array are the index array handed to renderers and files. Every
// index is expected to be below the vertex count; nothing here checks it.
class TESK_EXPORT Triangulation
{
public:
    Triangulation();
    Triangulation(const Triangulation& other);
    // The source is left without faces.
    Triangulation(Triangulation&& other);
    Triangulation& operator=(const Triangulation& other);
    Triangulation& operator=(Triangulation&& other);
    ~Triangulation();

    std::vector<glm::uvec3>& GetFaces();
    const std::vector<glm::uvec3>& GetFaces() const;
    void SetFaces(const std::vector<glm::uvec3>& faces);
    uint32_t GetFaceCount() const;
    uint32_t GetIndexCount() const;
    // Added faces are (0, 0, 0).
    void SetFaceCount(const uint32_t& count);
    // Whole faces only: count / 3 of them.
    void SetIndexCount(const uint32_t& count);
    uint32_t* GetIndices();
    const uint32_t* GetIndices() const;

private:
    std::vector<glm::uvec3> faces;
};

} // namespace tesk
