#pragma once

// Wire records of a captured frame: its information block, the descriptor of
// one map and the frame itself. Registered with the other wire records; the
// library exchanges frames through the frame-data blocks instead.

#include <boost/serialization/array.hpp>
#include <quren_api/Common/InterprocessTools/InterprocessRecords.h>

namespace tav::api {

class FrameInfoInternal : public BoostSerializable
{
public:
    FrameInfoInternal() : FrameInfoInternal(FrameInfo()) {}
    // Carries the scanner's own fields; the colour camera, balance, scale and
    // marker dots stay behind.
    explicit FrameInfoInternal(const FrameInfo& info);
    TAV_WIRE_INFO(FrameInfoInternal, 4)

    FrameInfo ToFrameInfo() const;

    std::uint64_t FrameIndex;
    double FrameTimestamp;
    double FrameDuration;
    Point3<double> SensorPosition;
    Point3<double> SensorXAxis;
    Point3<double> SensorYAxis;
    Point3<double> SensorZAxis;
    double FrameComputationDuration;
    double FrameTransferDuration;
    std::int64_t TotalScanCount;
    std::array<double, 9> Temperatures;
    Mat2D<Scalar<double>> CameraMatrix;
    std::vector<double> DistortionCoefficients;
    QurenSize_<int> CameraBinning;

    TAV_FORM_S(ar & FrameIndex; ar & FrameTimestamp; ar & FrameDuration; ar & SensorPosition; ar & SensorXAxis;
               ar & SensorYAxis; ar & SensorZAxis; wire::Gated(ar, v, 1, FrameComputationDuration, -1.0);
               wire::Gated(ar, v, 1, FrameTransferDuration, -1.0);
               wire::Gated(ar, v, 2, TotalScanCount, std::int64_t{0});
               wire::Gated(ar, v, 3, Temperatures, AbsoluteZeroTemperatures());
               wire::Gated(ar, v, 4, CameraMatrix); wire::Gated(ar, v, 4, DistortionCoefficients);
               wire::Gated(ar, v, 4, CameraBinning);)

private:
    static std::array<double, 9> AbsoluteZeroTemperatures();
};

// Where one map of a frame is and what it is called.
class Mat2DCommunicationInfo : public BoostSerializable
{
public:
    TAV_WIRE_INFO(Mat2DCommunicationInfo, 0)
    QurenSize_<int> Size;
    bool Present = false;
    std::string Name;
    std::uint64_t Offset = 0;

    template <class Archive> void serialize(Archive& ar, unsigned int stored)
    {
        wire::FormS(ar, *this, stored, [&](unsigned int) {
            // The size travels as a nested size record.
            QurenSizeInternal size(Size);
            ar & size;
            Size = size;
            ar & Present;
            wire::Field(ar, Name);
            ar & Offset;
        });
    }
};

// One frame: its information, the descriptors of its seven maps and a few
// further fields. Mode 2 always uses the full form; see serialize.
class FrameCommunicationStruct : public BoostSerializable
{
public:
    TAV_WIRE_INFO(FrameCommunicationStruct, 5)
    FrameInfo Info;
    Mat2DCommunicationInfo PointCloud;
    Mat2DCommunicationInfo NormalMap;
    Mat2DCommunicationInfo DepthMap;
    Mat2DCommunicationInfo ConfidenceMap;
    Mat2DCommunicationInfo EventMap;
    Mat2DCommunicationInfo Texture;
    Mat2DCommunicationInfo TextureRGB;
    std::int64_t FrameNumber = 0;
    std::string CustomMessage;
    std::string StatusMessage;
    std::int32_t Mode = 0;

    // Writer and reader agree whenever their Mode is the same: mode 2 is
    // always full at the version found; other modes are compact exactly when
    // the body version (the registry's, else the class version) is 5 or more.
    template <class Archive> void serialize(Archive& ar, unsigned int stored)
    {
        ar & boost::serialization::base_object<BoostSerializable>(*this);
        unsigned int version = stored;
        if constexpr (Archive::is_saving::value)
            version = Mode == 2 ? 5u : tav::Interprocess::WriteBodyVersion(*this);
        else
            SerializationVersion = stored;

        if (Mode != 2 && version >= 5) {
            ar & FrameNumber;
            ar & Info.FrameIndex;
            return;
        }
        if constexpr (Archive::is_saving::value) {
            FrameInfoInternal info(Info);
            ar & info;
        } else {
            FrameInfoInternal info{FrameInfo()};
            ar & info;
            Info = info.ToFrameInfo();
        }
        ar & PointCloud;
        ar & NormalMap;
        ar & DepthMap;
        ar & ConfidenceMap;
        ar & Texture;
        ar & FrameNumber;
        wire::Gated(ar, version, 1, CustomMessage);
        wire::Gated(ar, version, 2, TextureRGB);
        wire::Gated(ar, version, 3, EventMap);
        wire::Gated(ar, version, 4, StatusMessage);
    }
};

} // namespace tav::api

BOOST_CLASS_VERSION(tav::api::FrameInfoInternal, 4)
BOOST_CLASS_VERSION(tav::api::FrameCommunicationStruct, 5)
