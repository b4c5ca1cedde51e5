#pragma once

#include <quren_api/QurenAPI/QurenDataTypes.h>

// A library of its own that builds frames from the public header, as the tools
// library does: its Frame constructor and matrix code are its own copies.
#define FRAME_PROBE_EXPORT __attribute__((visibility("default")))

// A frame whose point cloud is 3 x 2 with point i = (i, 2i, 3i), texture 3 x 2
// with value i + 0.5, colour texture 1 x 1 (1, 2, 3), and Info from
// MakeProbeInfo.
FRAME_PROBE_EXPORT tav::api::PFrame MakeProbeFrame();

// FrameIndex 7, TotalScanCount -2, a 3 x 3 camera matrix of 1 ... 9, two
// distortion coefficients, one marker dot with Corrected3D (4, 5, 6), marker
// message "probe".
FRAME_PROBE_EXPORT tav::api::FrameInfo MakeProbeInfo();

// Reads a frame built elsewhere: the sum of its point cloud's z values.
FRAME_PROBE_EXPORT double SumOfDepths(const tav::api::Frame& frame);
