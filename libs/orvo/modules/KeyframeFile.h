#pragma once

#include <orvo/core/Camera.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Interpolator.h>

#include <string>

namespace orvo::modules::detail {

using CameraTrack = tesk::Interpolator<Camera::Pose>;

// The camera animator's key-frame file: a JSON array with one [time, {position,
// target, up}] element per key frame in track order, every number written with
// six decimals, vectors as "x, y, z". Written whole through a file beside it, so
// a save that cannot complete keeps the earlier file; false (and the save
// failure logged) then.
ORVO_EXPORT bool WriteKeyframeFile(const std::string& path, const CameraTrack& track);

// Empties the track, then inserts every well-formed element in time order.
// False, with the load failure logged, when the file cannot be read or is not
// JSON. Users edit the file by hand: an element of the wrong shape, with a
// vector of fewer than three numbers or a text that is no finite number is
// skipped with one warning naming its index, and the rest is kept.
ORVO_EXPORT bool ReadKeyframeFile(const std::string& path, CameraTrack& track);

} // namespace orvo::modules::detail
