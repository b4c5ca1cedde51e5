#pragma once

#include <orvo/modules/PointCloudResource.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Color.h>
#include <tesk/core/ColorMap.h>
#include <tesk/core/SpaceDefinition.h>

#include <optional>
#include <string>
#include <vector>

namespace tesk {
class PointCloud;
}

namespace orvo::modules {

// What the data modules offer for recolouring: every colour property and
// every float property of a cloud except positions and normals, in stored
// order, each copied whole. A property whose element size is not its type's
// is left out: copying point-count elements of the claimed type would read
// past its buffer.
struct ORVO_EXPORT PropertyOptions
{
    std::vector<std::vector<tesk::Color3f>> colours;
    std::vector<std::string> colourNames;
    std::vector<PointCloudResource::DataRecord> floats;
    std::vector<std::string> floatNames;
};
ORVO_EXPORT PropertyOptions CopyPropertyOptions(const tesk::PointCloud& cloud);

// The short name of the space's length unit; empty without a space and for a
// unit code outside the name table.
ORVO_EXPORT std::string LengthUnitAbbreviation(const std::optional<utils::SpaceDefinition>& space);

// "Approx size: " and the diameter with two decimals, a blank and the unit.
ORVO_EXPORT std::string ApproxSizeText(float radius, const std::optional<utils::SpaceDefinition>& space);

// The colours a point-cloud gadget gives a float property:
// t = (v - smallest) / ((largest - smallest) / correction) through the map,
// which clamps t; an all-zero range gives 0 / 0, which the map shows as its start.
ORVO_EXPORT std::vector<tesk::Color3f> PointDataColors(const PointCloudResource::DataRecord& record, float correction,
                                                       tesk::ColorMap map);

// The colours a mesh gadget gives a float property: the same t, capped at 1,
// and an all-zero range lands at the map's end.
ORVO_EXPORT std::vector<tesk::Color3f> VertexDataColors(const PointCloudResource::DataRecord& record,
                                                        float correction, tesk::ColorMap map);

} // namespace orvo::modules
