/*
 * Copies a cloud's colour and float properties into paired name and value vectors for the
 * recolouring lists, builds the size text with its unit, and turns a float record into per-value
 * colours. The point and vertex variants differ only in how they treat t above 1 and an empty
 * range.
 */
#include <orvo/modules/PropertyOptions.h>

#include <tesk/core/PointCloud.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace orvo::modules {

PropertyOptions CopyPropertyOptions(const tesk::PointCloud& cloud)
{
    PropertyOptions options;
    // Each copy takes the cloud's point count of elements; a view with null data gives an empty
    // vector instead.
    const size_t count = cloud.GetSize();
    for (const tesk::PointCloudProperty& property : cloud.GetProperties()) {
        if (property.name == tesk::PointCloud::POSITIONS || property.name == tesk::PointCloud::NORMALS)
            continue;
        if (property.dataType == tesk::DataType::Color3f) {
            const tesk::PropertyView<const tesk::Color3f> view = cloud.View<tesk::Color3f>(property.name);
            if (!view.Fits())
                continue;
            // Names and values are pushed together, so colourNames[i] names colours[i]; the same
            // holds for the float pair.
            options.colourNames.push_back(property.name);
            options.colours.emplace_back(view.data, view.data + (view.data ? count : 0));
        } else if (property.dataType == tesk::DataType::Float) {
            const tesk::PropertyView<const float> view = cloud.View<float>(property.name);
            if (!view.Fits())
                continue;
            PointCloudResource::DataRecord record;
            // The range is gathered once here, so the colour functions below need no pass of their
            // own to find it.
            record.values.assign(view.data, view.data + (view.data ? count : 0));
            for (float v : record.values) {
                record.smallest = std::min(record.smallest, v);
                record.largest = std::max(record.largest, v);
            }
            options.floatNames.push_back(property.name);
            options.floats.push_back(std::move(record));
        }
    }
    return options;
}

std::string LengthUnitAbbreviation(const std::optional<utils::SpaceDefinition>& space)
{
    if (!space)
        return std::string();
    // A unit code read from a file may lie outside the name table.
    try {
        return utils::GetLengthUnitNames(space->units)[2];
    } catch (const std::out_of_range&) {
        return std::string();
    }
}

std::string ApproxSizeText(float radius, const std::optional<utils::SpaceDefinition>& space)
{
    char size[64];
    // The diameter is twice the radius, widened to double for the format: radius 1.234 gives
    // "2.47", and without a space the text ends in a trailing blank.
    std::snprintf(size, sizeof(size), "%.2f", 2.0 * static_cast<double>(radius));
    return std::string("Approx size: ") + size + " " + LengthUnitAbbreviation(space);
}

std::vector<tesk::Color3f> PointDataColors(const PointCloudResource::DataRecord& record, float correction,
                                           tesk::ColorMap map)
{
    if (record.values.empty())
        return {};
    const float smallest = record.smallest;
    // With smallest 2, largest 6 and correction 2, s is 2, so v = 4 maps to t = 1 and v = 6 to t =
    // 2, which is left for the map.
    const float s = (record.largest - record.smallest) / correction;
    // Normalised on the mapping's own threads: no second array of the values.
    return tesk::MapValuesToColors(record.values, [smallest, s](float v) { return (v - smallest) / s; }, map);
}

std::vector<tesk::Color3f> VertexDataColors(const PointCloudResource::DataRecord& record, float correction,
                                            tesk::ColorMap map)
{
    if (record.values.empty())
        return {};
    const float smallest = record.smallest;
    const float scale = (record.largest - record.smallest) / correction;
    return tesk::MapValuesToColors(
        record.values,
        [smallest, scale](float v) {
            const float t = (v - smallest) / scale;
            // A zero range gives 0 / 0, a NaN sent to 1, the map's end; any t above 1, such as v =
            // 6 with smallest 2 and scale 2, is capped there too.
            return std::isnan(t) ? 1.0f : std::min(t, 1.0f);
        },
        map);
}

} // namespace orvo::modules
