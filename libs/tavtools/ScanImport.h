#pragma once

// Reading scans from files: raw scan files ("kdat") through the control
// service, which plays them back as a file camera, and every other scan file
// through tesk's importers.

#include <kitbase/FileType.h>
#include <tavtools/tavtools_export.h>
#include <tesk/core/Scan.h>

#include <string>
#include <vector>

namespace tav_tools {

// Connects a file camera on path, captures one frame into scan (points within
// 2^-23 of the origin left out) and disconnects. False when the service cannot
// be reached or the file not played; also when the disconnection after a
// good capture fails, although scan then holds the points.
TAVTOOLS_EXPORT bool ImportKdat(tesk::Scan& scan, const std::string& path);

// A path ending in "kdat" (case-sensitive, no dot needed) goes to ImportKdat;
// others to tesk's importer for their kind, whose std::invalid_argument for
// a kind without a reader passes out.
TAVTOOLS_EXPORT bool ImportScan(tesk::Scan& scan, const std::string& path);

// The kinds ImportScan reads: tesk's scan kinds, then kdat.
TAVTOOLS_EXPORT std::vector<fs::FileType> GetTavImportSupportedTypes();

} // namespace tav_tools
