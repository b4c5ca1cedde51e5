/*
 * Stores a mesh's triangles as packed index triples and exposes the same storage two ways: as a
 * face list and as a flat array of 3 × face-count indices. Counts can be set in faces or in
 * indices, and any face added by resizing gets three zero indices.
 */
#include <tesk/core/Triangulation.h>

#include <utility>

namespace tesk {

// The flat index view relies on a face being exactly three packed indices.
static_assert(sizeof(glm::uvec3) == 3 * sizeof(uint32_t), "faces must be packed index triples");

Triangulation::Triangulation() = default;
Triangulation::Triangulation(const Triangulation& other) = default;
Triangulation::~Triangulation() = default;

Triangulation::Triangulation(Triangulation&& other)
    : faces(std::move(other.faces))
{
    // A moved-from vector is left in an unspecified state, so clearing it makes the source
    // reliably empty.
    other.faces.clear();
}

Triangulation& Triangulation::operator=(const Triangulation& other)
{
    if (this != &other)
        faces = other.faces;
    return *this;
}

Triangulation& Triangulation::operator=(Triangulation&& other)
{
    if (this != &other)
    {
        faces = std::move(other.faces);
        other.faces.clear();
    }
    return *this;
}

std::vector<glm::uvec3>& Triangulation::GetFaces()
{
    return faces;
}

const std::vector<glm::uvec3>& Triangulation::GetFaces() const
{
    return faces;
}

void Triangulation::SetFaces(const std::vector<glm::uvec3>& newFaces)
{
    // Passing the result of GetFaces back in does nothing.
    if (&newFaces != &faces)
        faces = newFaces;
}

uint32_t Triangulation::GetFaceCount() const
{
    return uint32_t(faces.size());
}

uint32_t Triangulation::GetIndexCount() const
{
    return 3 * uint32_t(faces.size());
}

void Triangulation::SetFaceCount(const uint32_t& count)
{
    // New faces are (0, 0, 0); shrinking drops faces from the end.
    faces.resize(count, glm::uvec3(0));
}

void Triangulation::SetIndexCount(const uint32_t& count)
{
    // Counts not divisible by 3 round down: 7 indices give 2 faces, that is 6 indices.
    faces.resize(count / 3, glm::uvec3(0));
}

uint32_t* Triangulation::GetIndices()
{
    // The pointer aims into the face vector, so a resize or SetFaces may invalidate it; for an
    // empty list it may be null.
    return reinterpret_cast<uint32_t*>(faces.data());
}

const uint32_t* Triangulation::GetIndices() const
{
    return reinterpret_cast<const uint32_t*>(faces.data());
}

} // namespace tesk
