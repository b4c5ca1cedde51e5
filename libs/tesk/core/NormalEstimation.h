#pragma once

#include <tesk/tesk_export.h>

namespace tesk {

class Scan;

// Gives every interior point of an ordered scan a unit normal facing the
// scan's camera, fitted to the points of the (2 radius + 1)² cells around it
// that lie within radius of it. radius is thus both a half-size in cells and
// a distance in the unit of the positions: scale accordingly.
//
// Points closer than radius cells to the grid's border keep their "normals"
// values (zero when this call created the property). A point with fewer than
// three neighbours gets (0, 0, 0). Runs in parallel over the rows. A scan
// whose "positions" or "normals" hold another layout than three floats is
// left unchanged, with a logged failure.
TESK_EXPORT void ComputeNormals(Scan& scan, unsigned radius);

} // namespace tesk
