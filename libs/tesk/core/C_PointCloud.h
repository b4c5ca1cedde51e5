#pragma once

#include <tesk/core/PointCloud.h>
#include <tesk/tesk_export.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <memory>

namespace tesk {

// A facade over a heap-allocated point cloud whose interface uses only plain
// values, raw pointers and C texts, for callers that cannot share C++ library
// types. Every operation forwards to the wrapped object, through its virtual
// table, so a wrapped scan behaves as a scan.
//
// Owns the object. Pointers it returns point into the object and stay valid
// until the object's storage changes. A moved-from wrapper may only be
// destroyed or assigned to. One thread at a time.
class TESK_EXPORT C_PointCloud
{
public:
    C_PointCloud();
    // A new copy of the other's object, of the same type.
    C_PointCloud(const C_PointCloud& other);
    C_PointCloud& operator=(const C_PointCloud& other);
    C_PointCloud(C_PointCloud&& other) noexcept;
    C_PointCloud& operator=(C_PointCloud&& other) noexcept;
    virtual ~C_PointCloud();

    virtual bool Import(const char* path);
    virtual bool Export(const char* path) const;
    // A scan refuses it (and logs why).
    virtual void Resize(unsigned n);
    virtual unsigned GetSize() const;
    virtual void Reserve(unsigned n);
    virtual void ShrinkToFit();
    virtual void Erase(const unsigned* indices, size_t count);
    // A scan refuses it (and logs why).
    virtual void Append(const C_PointCloud& other);
    // The object's space is removed: the matrix says nothing about the target space.
    virtual void Transform(const glm::mat4& M);

    unsigned GetCapacity() const;
    void Clear();

    glm::vec3* GetPositions();
    const glm::vec3* GetPositions() const;
    bool HasNormals() const;
    glm::vec3* GetNormals();
    const glm::vec3* GetNormals() const;
    void AddNormals();
    float* GetIntensities();
    const float* GetIntensities() const;
    void AddIntensities();

    size_t GetPropertyCount() const;
    // The first of GetPropertyCount() records.
    const PointCloudProperty* GetProperties() const;
    // A copy of the record of the added (or already present) property.
    const PointCloudProperty AddProperty(const char* name, DataType type);
    const PointCloudProperty AddProperty(const char* name, size_t elementSize);
    void RemoveProperty(const char* name);
    bool HasProperty(const char* name) const;
    // A copy of the record; an empty record (no name, size 0, null data) when absent.
    PointCloudProperty GetProperty(const char* name);
    PointCloudProperty GetProperty(const char* name) const;

protected:
    // Takes ownership of object.
    explicit C_PointCloud(PointCloud* object);
    void MakeCloneOf(const C_PointCloud& other);
    PointCloud& GetPointCloud();
    const PointCloud& GetPointCloud() const;

private:
    // The owner cell: a heap-held owning pointer, so the wrapper itself is one
    // plain pointer wide. Null only after a move.
    std::unique_ptr<PointCloud>* ownerCell = nullptr;
};

} // namespace tesk
