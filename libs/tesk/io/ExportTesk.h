#pragma once

#include <tesk/tesk_export.h>

#include <string>

namespace tesk {

class PointCloud;
class Scan;
struct Mesh;

// Write one object as a tesk container file, replacing an existing file and
// creating missing directories. False, with the reason logged, when the file
// could not be opened, written or completed.
TESK_EXPORT bool ExportTesk(const PointCloud& cloud, const std::string& path);
TESK_EXPORT bool ExportTesk(const Scan& scan, const std::string& path);
TESK_EXPORT bool ExportTesk(const Mesh& mesh, const std::string& path);

} // namespace tesk
