#pragma once

// Vertex attributes of a point cloud's standard properties, shared by the
// point-cloud and mesh renderers: 0 positions, 1 normals, 2 texture
// coordinates, 3 colours. Each property goes to its buffer straight from the
// cloud's storage, and only when it holds exactly the bytes per point that
// its attribute reads: a property of another size would be read past its end
// or shifted. "colors" of four floats are the one other layout taken, without
// their alpha.

#include <cstddef>
#include <string>

namespace kbr {
class ArrayObject;
}

namespace tesk {
class PointCloud;
}

namespace orvo::draw::detail {

// The array must hold cloud.GetSize() vertices and be bound. False (logged)
// when the positions cannot be read, and then nothing is added. colorBuffer
// gets the colour buffer's id, or stays as it was without colours.
bool AddCloudAttributes(kbr::ArrayObject& array, const tesk::PointCloud& cloud, bool withUvs,
                        std::size_t* colorBuffer, const std::string& caller);

} // namespace orvo::draw::detail
