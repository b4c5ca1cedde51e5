#pragma once

#include <quren_api/quren_api_export.h>

#include <string>

namespace tav::api {

// Enumeration-like value classes: each wraps one int (its nested Value) and
// converts it to and from the fixed text under which the control service
// exchanges it, so those texts bind letter for letter. No constructor or number
// assignment checks the number; an unlisted number converts to the class's
// fallback text. A text matches only when it has the same bytes (no case
// folding, no trimming). Plain values: one object per thread at a time.
//
// Assignment returns bool for the classes that report an unrecognised text and
// a reference for the others. Every class converts implicitly both to its
// number and to std::string, so stream insertion is ambiguous on purpose:
// callers convert explicitly.

// Quality of the projected pattern coding.
class QUREN_API_EXPORT QurenCodingQuality
{
public:
    enum Value : int
    {
        NoValue = 0,
        Fast = 1,
        High = 2,
        Ultra = 3,
    };

    QurenCodingQuality();
    QurenCodingQuality(int value);
    QurenCodingQuality(Value value);
    QurenCodingQuality(const QurenCodingQuality& other) = default;

    bool operator=(int value);
    bool operator=(Value value);
    bool operator=(const QurenCodingQuality& other);
    bool operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenCodingQuality& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Pattern coding strategy: normal or robust against interreflections.
class QUREN_API_EXPORT QurenCodingStrategy
{
public:
    enum Value : int
    {
        NoValue = 0,
        Normal = 1,
        Interreflections = 2,
    };

    QurenCodingStrategy();
    QurenCodingStrategy(int value);
    QurenCodingStrategy(Value value);
    QurenCodingStrategy(const QurenCodingStrategy& other) = default;

    bool operator=(int value);
    bool operator=(Value value);
    bool operator=(const QurenCodingStrategy& other);
    bool operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenCodingStrategy& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// The space in which the device gives its points. 2 has no text.
class QUREN_API_EXPORT QurenCoordinateSpace
{
public:
    enum Value : int
    {
        NoValue = 0,
        CameraSpace = 1,
        MarkerSpace = 3,
        RobotSpace = 4,
        CustomSpace = 5,
    };

    QurenCoordinateSpace();
    QurenCoordinateSpace(int value);
    QurenCoordinateSpace(Value value);
    QurenCoordinateSpace(const QurenCoordinateSpace& other) = default;

    bool operator=(int value);
    bool operator=(Value value);
    bool operator=(const QurenCoordinateSpace& other);
    bool operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenCoordinateSpace& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Smoothing applied to the computed surface.
class QUREN_API_EXPORT QurenSurfaceSmoothness
{
public:
    enum Value : int
    {
        NoValue = 0,
        Sharp = 1,
        Normal = 2,
        Smooth = 3,
    };

    QurenSurfaceSmoothness();
    QurenSurfaceSmoothness(int value);
    QurenSurfaceSmoothness(Value value);
    QurenSurfaceSmoothness(const QurenSurfaceSmoothness& other) = default;

    bool operator=(int value);
    bool operator=(Value value);
    bool operator=(const QurenSurfaceSmoothness& other);
    bool operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenSurfaceSmoothness& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Which temperatures the device reports with its frames. An unrecognised text keeps the value.
class QUREN_API_EXPORT QurenTemperaturesReader
{
public:
    enum Value : int
    {
        TempReaderNone = 0,
        TempReaderAll = 1,
    };

    QurenTemperaturesReader();
    QurenTemperaturesReader(int value);
    QurenTemperaturesReader(Value value);
    QurenTemperaturesReader(const QurenTemperaturesReader& other) = default;

    bool operator=(int value);
    bool operator=(Value value);
    bool operator=(const QurenTemperaturesReader& other);
    bool operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenTemperaturesReader& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Light source of the intensity texture.
class QUREN_API_EXPORT QurenTextureSource
{
public:
    enum Value : int
    {
        NoValue = 0,
        Computed = 1,
        LED = 2,
        Laser = 3,
        Focus = 4,
        Color = 5,
    };

    QurenTextureSource();
    QurenTextureSource(int value);
    QurenTextureSource(Value value);
    QurenTextureSource(const QurenTextureSource& other) = default;

    bool operator=(int value);
    bool operator=(Value value);
    bool operator=(const QurenTextureSource& other);
    bool operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenTextureSource& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// How acquisition is triggered. Travels as a number; compared through its Value (no equality of its own).
class QUREN_API_EXPORT QurenTriggerMode
{
public:
    enum Value : int
    {
        Freerun = 0,
        Software = 1,
        Hardware = 2,
        NoValue = 3,
    };

    QurenTriggerMode();
    QurenTriggerMode(int value);
    QurenTriggerMode(Value value);
    QurenTriggerMode(const QurenTriggerMode& other) = default;

    bool operator=(int value);
    bool operator=(Value value);
    bool operator=(const QurenTriggerMode& other);
    bool operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

protected:
    int m_value;
};

// Edge of the trigger signal. Built from a Value only.
class QUREN_API_EXPORT QurenTriggerSignalMode
{
public:
    enum Value : int
    {
        Rising = 0,
        Falling = 1,
        NoValue = 2,
    };

    QurenTriggerSignalMode();
    QurenTriggerSignalMode(Value value);
    QurenTriggerSignalMode(const QurenTriggerSignalMode& other) = default;

    bool operator=(Value value);
    QurenTriggerSignalMode& operator=(const QurenTriggerSignalMode& other) = default;
    bool operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

protected:
    int m_value;
};

// A time-out: a number of milliseconds (0 or more) or one of the special values below. Converts to int, not to Value.
class QUREN_API_EXPORT QurenTimeout
{
public:
    enum Value : int
    {
        ZeroTimeout = 0,
        Infinity = -1,
        LastStored = -2,
        Default = -3,
    };

    QurenTimeout();
    QurenTimeout(int value);
    QurenTimeout(Value value);
    QurenTimeout(const std::string& text);
    QurenTimeout(const QurenTimeout& other) = default;

    // A number below -3 is stored as -3 and reported by false.
    bool operator=(int value);
    bool operator=(Value value);
    QurenTimeout& operator=(const QurenTimeout& other) = default;
    bool operator=(const std::string& text);

    operator int() const;
    operator std::string() const;

    bool operator==(const QurenTimeout& other) const;
    bool operator==(Value value) const;
    bool operator==(int value) const;

    // True for a plain number of milliseconds, ZeroTimeout included.
    bool isNum() const;

protected:
    int m_value;
};

// Edge of the hardware trigger signal. An unrecognised text keeps the value.
class QUREN_API_EXPORT QurenHardwareTriggerSignal
{
public:
    enum Value : int
    {
        NoValue = 0,
        Falling = 1,
        Rising = 2,
        Both = 3,
    };

    QurenHardwareTriggerSignal();
    QurenHardwareTriggerSignal(int value);
    QurenHardwareTriggerSignal(Value value);
    QurenHardwareTriggerSignal(const QurenHardwareTriggerSignal& other) = default;

    QurenHardwareTriggerSignal& operator=(int value);
    QurenHardwareTriggerSignal& operator=(Value value);
    QurenHardwareTriggerSignal& operator=(const QurenHardwareTriggerSignal& other) = default;
    QurenHardwareTriggerSignal& operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenHardwareTriggerSignal& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Mode of the marker-dot correction.
class QUREN_API_EXPORT QurenMarkerDotCorrectionOperationMode
{
public:
    enum Value : int
    {
        Off = 0,
        Active = 1,
        ReferenceRecording = 2,
    };

    QurenMarkerDotCorrectionOperationMode();
    QurenMarkerDotCorrectionOperationMode(int value);
    QurenMarkerDotCorrectionOperationMode(Value value);
    QurenMarkerDotCorrectionOperationMode(const QurenMarkerDotCorrectionOperationMode& other) = default;

    QurenMarkerDotCorrectionOperationMode& operator=(int value);
    QurenMarkerDotCorrectionOperationMode& operator=(Value value);
    QurenMarkerDotCorrectionOperationMode& operator=(const QurenMarkerDotCorrectionOperationMode& other) = default;
    QurenMarkerDotCorrectionOperationMode& operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenMarkerDotCorrectionOperationMode& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Operation mode of a "Drevalith-3D" device.
class QUREN_API_EXPORT QurenOperationMode
{
public:
    enum Value : int
    {
        NoValue = 0,
        Camera = 1,
        Scanner = 2,
        Mode2D = 3,
    };

    QurenOperationMode();
    QurenOperationMode(int value);
    QurenOperationMode(Value value);
    QurenOperationMode(const QurenOperationMode& other) = default;

    QurenOperationMode& operator=(int value);
    QurenOperationMode& operator=(Value value);
    QurenOperationMode& operator=(const QurenOperationMode& other) = default;
    QurenOperationMode& operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenOperationMode& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Topology of the points a "Drevalith-3D" camera mode outputs.
class QUREN_API_EXPORT QurenOutputTopology
{
public:
    enum Value : int
    {
        NoValue = 0,
        IrregularGrid = 1,
        Raw = 2,
        RegularGrid = 3,
        FullResolution = 4,
    };

    QurenOutputTopology();
    QurenOutputTopology(int value);
    QurenOutputTopology(Value value);
    QurenOutputTopology(const QurenOutputTopology& other) = default;

    QurenOutputTopology& operator=(int value);
    QurenOutputTopology& operator=(Value value);
    QurenOutputTopology& operator=(const QurenOutputTopology& other) = default;
    QurenOutputTopology& operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenOutputTopology& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Reach of the pattern decomposition; its own default is Small.
class QUREN_API_EXPORT QurenPatternDecompositionReach
{
public:
    enum Value : int
    {
        Local = 0,
        Small = 1,
        Medium = 2,
        Large = 3,
    };

    QurenPatternDecompositionReach();
    QurenPatternDecompositionReach(int value);
    QurenPatternDecompositionReach(Value value);
    QurenPatternDecompositionReach(const QurenPatternDecompositionReach& other) = default;

    QurenPatternDecompositionReach& operator=(int value);
    QurenPatternDecompositionReach& operator=(Value value);
    QurenPatternDecompositionReach& operator=(const QurenPatternDecompositionReach& other) = default;
    QurenPatternDecompositionReach& operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenPatternDecompositionReach& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Sampling topology of a "Drevalith-3D" camera mode.
class QUREN_API_EXPORT QurenSamplingTopology
{
public:
    enum Value : int
    {
        NoValue = 0,
        Standard = 1,
    };

    QurenSamplingTopology();
    QurenSamplingTopology(int value);
    QurenSamplingTopology(Value value);
    QurenSamplingTopology(const QurenSamplingTopology& other) = default;

    QurenSamplingTopology& operator=(int value);
    QurenSamplingTopology& operator=(Value value);
    QurenSamplingTopology& operator=(const QurenSamplingTopology& other) = default;
    QurenSamplingTopology& operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

    bool operator==(const QurenSamplingTopology& other) const;
    bool operator==(Value value) const;

protected:
    int m_value;
};

// Kind of a device in the device list. An unrecognised text makes it NoValue.
class QUREN_API_EXPORT QurenDeviceType
{
public:
    enum Value : int
    {
        NoValue = 0,
        Quren3DScan = 1,
        Drevalith3D = 2,
    };

    QurenDeviceType();
    QurenDeviceType(int value);
    QurenDeviceType(Value value);
    QurenDeviceType(const std::string& text);
    QurenDeviceType(const QurenDeviceType& other) = default;

    QurenDeviceType& operator=(const QurenDeviceType& other) = default;
    QurenDeviceType& operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

protected:
    int m_value;
};

// Outcome of a maintenance run. Travels as a number; an unrecognised text makes it an error.
class QUREN_API_EXPORT QurenMaintenanceStatus
{
public:
    enum Value : int
    {
        QurenMaintenanceSuccessful = 0,
        QurenMaintenanceInProgress = 1,
        QurenMaintenanceError = 100,
    };

    QurenMaintenanceStatus();
    QurenMaintenanceStatus(int value);
    QurenMaintenanceStatus(Value value);
    QurenMaintenanceStatus(const std::string& text);
    QurenMaintenanceStatus(const QurenMaintenanceStatus& other) = default;

    QurenMaintenanceStatus& operator=(const QurenMaintenanceStatus& other) = default;
    QurenMaintenanceStatus& operator=(const std::string& text);

    operator Value() const;
    operator std::string() const;

protected:
    int m_value;
};

} // namespace tav::api
