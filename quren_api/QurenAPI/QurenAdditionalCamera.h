#pragma once

// The additional (colour) camera of a scanner: its calibration kept in a small
// text file, and the two client objects through which the control service
// computes that calibration and aligns depth maps to the camera. The service
// does the computation; each operation here is one "calibration" command.

#include <quren_api/QurenAPI/Mat2D.h>
#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/QurenSettings.h>
#include <quren_api/quren_api_export.h>

#include <string>
#include <vector>

namespace tav::api {

// The calibration record with its file form: five lines of numbers (camera
// matrix row by row, distortion coefficients, rotation row by row,
// translation x y z, resolution width height). Focus length, pixel size and
// the transformation's supported flag are not in the file. A plain value: one
// thread at a time.
class QUREN_API_EXPORT AdditionalCameraCalibration : public QurenAdditionalCameraCalibration
{
public:
    AdditionalCameraCalibration();
    AdditionalCameraCalibration(const QurenAdditionalCameraCalibration& other);

    // Reads the file into this object; false only when it cannot be opened.
    // A line with the wrong number of values leaves its field as it was (the
    // rotation becomes 3 x 3 in any case). A value that is not a number
    // throws std::invalid_argument, one out of range std::out_of_range: the
    // fields read before it keep their new values.
    bool LoadFromFile(const std::string& path);
    // Writes the file (created or truncated); false when it cannot be created
    // or a write fails. Numbers take the stream's default form (six
    // significant digits) whatever the global locale.
    bool SaveToFile(const std::string& path);

private:
    // Cuts at every single space, keeping empty words: "1  2" gives "1", ""
    // and "2"; an empty text gives one empty word. Consumes the text.
    std::vector<std::string> SplitString(std::string& text);
    // Removes leading and trailing white space (a "\r" of a Windows line
    // end included).
    static void Trim(std::string& text);
};

namespace AdditionalCamera {

// Hands a calibration to the control service ("init", at construction) and
// then has it align depth maps to the camera. The object keeps references to
// the caller's device handle and calibration, not copies: the caller keeps
// both alive, and the calibration unchanged, as long as the aligner is used.
// Each call blocks its thread until the service answers (at most ten minutes).
class QUREN_API_EXPORT Aligner
{
public:
    // Sends the calibration to the service for the device; reports nothing
    // (a device that is absent or not connected is sent nothing).
    Aligner(const PQuren& device, const AdditionalCameraCalibration& calibration);
    ~Aligner();
    Aligner(const Aligner&) = delete;
    Aligner& operator=(const Aligner&) = delete;

    // Replaces depthMap with the aligned map the service returns; true on
    // success. On failure depthMap is unchanged. A returned map without
    // elements (width or height 0) also leaves it unchanged and is a success.
    bool GetAlignedDepthMap(Mat2D<Scalar<float>>& depthMap) const;

private:
    class Impl;
    Impl* impl;
};

// Has the control service compute the calibration from matching scanner
// frames and camera images of a marker board. Keeps a reference to the
// caller's device handle, which the caller keeps alive meanwhile. Each call
// blocks its thread until the service answers (at most ten minutes).
class QUREN_API_EXPORT Calibrator
{
public:
    explicit Calibrator(const PQuren& device);
    ~Calibrator();
    Calibrator(const Calibrator&) = delete;
    Calibrator& operator=(const Calibrator&) = delete;

    // On success stores the computed calibration in calibration (the members
    // the service sends replace those fields) and returns true; on failure
    // calibration is unchanged. markersPositions is passed to the service as
    // it is.
    bool Calibrate(const std::vector<Mat2D<Scalar<float>>>& frames, const std::vector<Mat2D<Scalar<float>>>& images,
                   double focalLength, double pixelSize, const std::string& markersPositions,
                   AdditionalCameraCalibration& calibration) const;

private:
    class Impl;
    Impl* impl;
};

} // namespace AdditionalCamera

} // namespace tav::api
