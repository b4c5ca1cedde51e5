#pragma once

#include <tesk/tesk_export.h>

#include <string>

namespace tesk {

class Scan;

// Writes the scan as OpenEXR images on its grid, one per property: base +
// "_positions.exr" always, "_normals.exr", "_colors.exr" (channels r, g, b
// stored as the image's B, G, R) and "_intensities.exr" when present. base is
// the path before its first ".exr" (case-sensitive), else the whole path.
// Free cells are 0. True when every image was written; false, with nothing
// written, when one of those properties holds another layout than three
// floats (one for "intensities").
TESK_EXPORT bool ExportExrScan(const Scan& scan, const std::string& path);

} // namespace tesk
