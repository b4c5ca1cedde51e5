#pragma once

// The "calibration" command of the additional camera: "init" stores a
// calibration for the device, "align" returns the map the stored calibration
// makes of the request's map, "get" returns a calibration made from the
// request's own numbers (README.md gives the rules). The switches below spoil
// its answers for tests.

namespace sim {

// Consumes a calibration option at argv[i]; returns how many arguments it
// took (0: not one of these options, or a bad value).
int CalibrationOption(int argc, char** argv, int i);
extern const char* const kCalibrationUsage;

} // namespace sim
