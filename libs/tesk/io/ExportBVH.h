#pragma once

#include <tesk/tesk_export.h>

#include <string>

namespace tesk {

class Skeleton;

// Writes the skeleton's hierarchy as a BVH text file without motion: a joint
// "root" at the skeleton's position, one joint per bone, an end site under
// every leaf bone, no channels and zero frames. Replaces an existing file.
// Returns false when the file cannot be opened or any write fails; nothing is
// logged, callers decide how to report it.
TESK_EXPORT bool ExportBVH(const std::string& path, const Skeleton& skeleton);

} // namespace tesk
