/*
 * Converts each enumeration-like settings class between its stored int, m_value, and its text.
 * Each class has one table and uses two lookups: TextOf writes the first writable row for a value
 * or a per-class fallback, and ValueOf reads a text back. Int and Value constructors and setters
 * store their number without a range check, except that QurenTimeout raises low ints to its
 * default. A failed text assignment resets to the class default and returns false in some classes,
 * and leaves the value unchanged in others. Device type and maintenance status reset without
 * reporting it. QurenTimeout also reads decimal numbers.
 */
#include <quren_api/QurenAPI/QurenEnumerations.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tav::api {

namespace {

// Which way a text works: some texts are only ever produced (a fallback such as
// "NoValue" must not be accepted back as a setting), some only accepted (an
// older device-type name).
enum class Direction
{
    // Both rows work in TextOf and ValueOf. TextOf skips Accepted rows and ValueOf skips Produced
    // ones, so one value may have one text it writes and another it reads.
    Both,
    Produced,
    Accepted,
};

// One row of a lookup table. A value may appear in several rows, and the row order decides which
// text TextOf writes.
struct TextEntry
{
    int value;
    const char* text;
    Direction direction;
};

// Scans in table order and returns the text of the first row with this value that is not
// Accepted-only; with no such row, it returns the caller's fallback. Example: TriggerMode 3 gives
// "" because its Produced row comes before the Accepted "NoValue" row.
template <size_t N>
std::string TextOf(int value, const TextEntry (&table)[N], const char* fallback)
{
    for (const TextEntry& entry : table)
    {
        if (entry.value == value && entry.direction != Direction::Accepted)
        {
            return entry.text;
        }
    }
    // Also reached for values a class stored unchecked through its int setter, such as 2 for the
    // coordinate space, whose table has no row for 2.
    return fallback;
}

// Exact byte comparison: same length, same characters.
template <size_t N>
bool ValueOf(const std::string& text, const TextEntry (&table)[N], int& value)
{
    // Returns on the first readable row whose text matches; case and spaces count, so "fast" or
    // "Fast " find nothing.
    for (const TextEntry& entry : table)
    {
        if (entry.direction != Direction::Produced && text == entry.text)
        {
            // value is written only on a match; on failure it keeps what it held, and each caller
            // decides whether to reset it.
            value = entry.value;
            return true;
        }
    }
    return false;
}

// Each "NoValue" row here is Produced only, so it is written but not read. Assigning the text
// "NoValue" to a coding quality therefore fails (0, false), even though 0 writes as "NoValue".
const TextEntry kCodingQualityTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "Fast", Direction::Both},
    {2, "High", Direction::Both},
    {3, "Ultra", Direction::Both},
};

const TextEntry kCodingStrategyTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "Normal", Direction::Both},
    {2, "Interreflections", Direction::Both},
};

// No row holds 2: a stored 2 writes as "NoValue", and no text yields 2.
const TextEntry kCoordinateSpaceTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "CameraSpace", Direction::Both},
    {3, "MarkerSpace", Direction::Both},
    {4, "RobotSpace", Direction::Both},
    {5, "CustomSpace", Direction::Both},
};

const TextEntry kSurfaceSmoothnessTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "Sharp", Direction::Both},
    {2, "Normal", Direction::Both},
    {3, "Smooth", Direction::Both},
};

// Both rows work both ways and there is no NoValue row; an unknown value writes as
// "TempReaderNone", the text of 0.
const TextEntry kTemperaturesReaderTexts[] = {
    {0, "TempReaderNone", Direction::Both},
    {1, "TempReaderAll", Direction::Both},
};

const TextEntry kTextureSourceTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "Computed", Direction::Both},
    {2, "LED", Direction::Both},
    {3, "Laser", Direction::Both},
    {4, "Focus", Direction::Both},
    {5, "Color", Direction::Both},
};

// Value 3 has two rows: it is written as the empty text and read back from "NoValue". The empty
// text itself is not accepted.
const TextEntry kTriggerModeTexts[] = {
    {0, "Freerun", Direction::Both},
    {1, "Software", Direction::Both},
    {2, "Hardware", Direction::Both},
    {3, "", Direction::Produced},
    {3, "NoValue", Direction::Accepted},
};

// Same scheme as the trigger-mode table, with 2 as the no-value number. Rising is 0 here, while
// the hardware trigger table below numbers Rising 2.
const TextEntry kTriggerSignalModeTexts[] = {
    {0, "Rising", Direction::Both},
    {1, "Falling", Direction::Both},
    {2, "", Direction::Produced},
    {2, "NoValue", Direction::Accepted},
};

const TextEntry kHardwareTriggerSignalTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "Falling", Direction::Both},
    {2, "Rising", Direction::Both},
    {3, "Both", Direction::Both},
};

// Texts may hold spaces; "Reference recording" must match with its space and capitals.
const TextEntry kMarkerDotCorrectionOperationModeTexts[] = {
    {0, "Off", Direction::Both},
    {1, "Active", Direction::Both},
    {2, "Reference recording", Direction::Both},
};

const TextEntry kOperationModeTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "Camera", Direction::Both},
    {2, "Scanner", Direction::Both},
    {3, "2D", Direction::Both},
};

const TextEntry kOutputTopologyTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "Irregular grid", Direction::Both},
    {2, "Raw", Direction::Both},
    {3, "Regular grid", Direction::Both},
    {4, "Full resolution", Direction::Both},
};

// There is no NoValue row: every number from 0 to 3 has a text, and the class's default and
// fallback is 1, "Small".
const TextEntry kPatternDecompositionReachTexts[] = {
    {0, "Local", Direction::Both},
    {1, "Small", Direction::Both},
    {2, "Medium", Direction::Both},
    {3, "Large", Direction::Both},
};

const TextEntry kSamplingTopologyTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "Standard", Direction::Both},
};

// Value 2 is written as "Drevalith-3D" but read from either text, so reading "Quren3DCam" and
// writing it again gives "Drevalith-3D".
const TextEntry kDeviceTypeTexts[] = {
    {0, "NoValue", Direction::Produced},
    {1, "Quren3DScan", Direction::Both},
    {2, "Drevalith-3D", Direction::Both},
    {2, "Quren3DCam", Direction::Accepted},
};

// Status 100 is written but never read: the text "QurenMaintenanceError" fails ValueOf, and the
// class then falls back to 100 anyway.
const TextEntry kMaintenanceStatusTexts[] = {
    {0, "QurenMaintenanceSuccessful", Direction::Both},
    {1, "QurenMaintenanceInProgress", Direction::Both},
    {100, "QurenMaintenanceError", Direction::Produced},
};

} // namespace

// QurenCodingQuality

QurenCodingQuality::QurenCodingQuality() : m_value(0) {}
// The int and Value constructors and setters store the number unchecked; a number without a table
// row reads back as the fallback text.
QurenCodingQuality::QurenCodingQuality(int value) : m_value(value) {}
QurenCodingQuality::QurenCodingQuality(Value value) : m_value(value) {}

bool QurenCodingQuality::operator=(int value)
{
    m_value = value;
    return true;
}

bool QurenCodingQuality::operator=(Value value)
{
    m_value = value;
    return true;
}

bool QurenCodingQuality::operator=(const QurenCodingQuality& other)
{
    m_value = other.m_value;
    return true;
}

// A failed lookup resets to 0 and returns false; the other setters of this class always return
// true.
bool QurenCodingQuality::operator=(const std::string& text)
{
    if (ValueOf(text, kCodingQualityTexts, m_value))
    {
        return true;
    }
    m_value = 0;
    return false;
}

// Casts whatever int is stored; an unchecked number passes through unchanged.
QurenCodingQuality::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenCodingQuality::operator std::string() const
{
    return TextOf(m_value, kCodingQualityTexts, "NoValue");
}

// Compares the stored ints, so two objects holding the same unlisted number are equal.
bool QurenCodingQuality::operator==(const QurenCodingQuality& other) const
{
    return m_value == other.m_value;
}

bool QurenCodingQuality::operator==(Value value) const
{
    return m_value == value;
}

// QurenCodingStrategy

QurenCodingStrategy::QurenCodingStrategy() : m_value(0) {}
QurenCodingStrategy::QurenCodingStrategy(int value) : m_value(value) {}
QurenCodingStrategy::QurenCodingStrategy(Value value) : m_value(value) {}

bool QurenCodingStrategy::operator=(int value)
{
    m_value = value;
    return true;
}

bool QurenCodingStrategy::operator=(Value value)
{
    m_value = value;
    return true;
}

bool QurenCodingStrategy::operator=(const QurenCodingStrategy& other)
{
    m_value = other.m_value;
    return true;
}

// Same reset-to-0 rule as the coding quality: "Interreflections" gives 2, and any other text gives
// 0 and false.
bool QurenCodingStrategy::operator=(const std::string& text)
{
    if (ValueOf(text, kCodingStrategyTexts, m_value))
    {
        return true;
    }
    m_value = 0;
    return false;
}

QurenCodingStrategy::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenCodingStrategy::operator std::string() const
{
    return TextOf(m_value, kCodingStrategyTexts, "NoValue");
}

bool QurenCodingStrategy::operator==(const QurenCodingStrategy& other) const
{
    return m_value == other.m_value;
}

bool QurenCodingStrategy::operator==(Value value) const
{
    return m_value == value;
}

// QurenCoordinateSpace

QurenCoordinateSpace::QurenCoordinateSpace() : m_value(0) {}
QurenCoordinateSpace::QurenCoordinateSpace(int value) : m_value(value) {}
QurenCoordinateSpace::QurenCoordinateSpace(Value value) : m_value(value) {}

bool QurenCoordinateSpace::operator=(int value)
{
    m_value = value;
    return true;
}

bool QurenCoordinateSpace::operator=(Value value)
{
    m_value = value;
    return true;
}

bool QurenCoordinateSpace::operator=(const QurenCoordinateSpace& other)
{
    m_value = other.m_value;
    return true;
}

// The table skips 2, so a successful text assignment never yields 2; a failure resets to 0.
bool QurenCoordinateSpace::operator=(const std::string& text)
{
    if (ValueOf(text, kCoordinateSpaceTexts, m_value))
    {
        return true;
    }
    m_value = 0;
    return false;
}

QurenCoordinateSpace::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenCoordinateSpace::operator std::string() const
{
    return TextOf(m_value, kCoordinateSpaceTexts, "NoValue");
}

bool QurenCoordinateSpace::operator==(const QurenCoordinateSpace& other) const
{
    return m_value == other.m_value;
}

bool QurenCoordinateSpace::operator==(Value value) const
{
    return m_value == value;
}

// QurenSurfaceSmoothness

QurenSurfaceSmoothness::QurenSurfaceSmoothness() : m_value(0) {}
QurenSurfaceSmoothness::QurenSurfaceSmoothness(int value) : m_value(value) {}
QurenSurfaceSmoothness::QurenSurfaceSmoothness(Value value) : m_value(value) {}

bool QurenSurfaceSmoothness::operator=(int value)
{
    m_value = value;
    return true;
}

bool QurenSurfaceSmoothness::operator=(Value value)
{
    m_value = value;
    return true;
}

bool QurenSurfaceSmoothness::operator=(const QurenSurfaceSmoothness& other)
{
    m_value = other.m_value;
    return true;
}

// "Sharp", "Normal" and "Smooth" give 1 to 3; anything else, "NoValue" included, gives 0 and
// false.
bool QurenSurfaceSmoothness::operator=(const std::string& text)
{
    if (ValueOf(text, kSurfaceSmoothnessTexts, m_value))
    {
        return true;
    }
    m_value = 0;
    return false;
}

QurenSurfaceSmoothness::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenSurfaceSmoothness::operator std::string() const
{
    return TextOf(m_value, kSurfaceSmoothnessTexts, "NoValue");
}

bool QurenSurfaceSmoothness::operator==(const QurenSurfaceSmoothness& other) const
{
    return m_value == other.m_value;
}

bool QurenSurfaceSmoothness::operator==(Value value) const
{
    return m_value == value;
}

// QurenTemperaturesReader

QurenTemperaturesReader::QurenTemperaturesReader() : m_value(0) {}
QurenTemperaturesReader::QurenTemperaturesReader(int value) : m_value(value) {}
QurenTemperaturesReader::QurenTemperaturesReader(Value value) : m_value(value) {}

bool QurenTemperaturesReader::operator=(int value)
{
    m_value = value;
    return true;
}

bool QurenTemperaturesReader::operator=(Value value)
{
    m_value = value;
    return true;
}

bool QurenTemperaturesReader::operator=(const QurenTemperaturesReader& other)
{
    m_value = other.m_value;
    return true;
}

// A failed lookup keeps the previous value here; only the false result shows the failure.
bool QurenTemperaturesReader::operator=(const std::string& text)
{
    return ValueOf(text, kTemperaturesReaderTexts, m_value);
}

QurenTemperaturesReader::operator Value() const
{
    return static_cast<Value>(m_value);
}

// Any value other than 0 and 1 writes as "TempReaderNone", and reading that text back gives 0, not
// the original number.
QurenTemperaturesReader::operator std::string() const
{
    return TextOf(m_value, kTemperaturesReaderTexts, "TempReaderNone");
}

bool QurenTemperaturesReader::operator==(const QurenTemperaturesReader& other) const
{
    return m_value == other.m_value;
}

bool QurenTemperaturesReader::operator==(Value value) const
{
    return m_value == value;
}

// QurenTextureSource

QurenTextureSource::QurenTextureSource() : m_value(0) {}
QurenTextureSource::QurenTextureSource(int value) : m_value(value) {}
QurenTextureSource::QurenTextureSource(Value value) : m_value(value) {}

bool QurenTextureSource::operator=(int value)
{
    m_value = value;
    return true;
}

bool QurenTextureSource::operator=(Value value)
{
    m_value = value;
    return true;
}

bool QurenTextureSource::operator=(const QurenTextureSource& other)
{
    m_value = other.m_value;
    return true;
}

// Accepts only "Computed", "LED", "Laser", "Focus" and "Color"; other texts reset to 0 and return
// false.
bool QurenTextureSource::operator=(const std::string& text)
{
    if (ValueOf(text, kTextureSourceTexts, m_value))
    {
        return true;
    }
    m_value = 0;
    return false;
}

QurenTextureSource::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenTextureSource::operator std::string() const
{
    return TextOf(m_value, kTextureSourceTexts, "NoValue");
}

bool QurenTextureSource::operator==(const QurenTextureSource& other) const
{
    return m_value == other.m_value;
}

bool QurenTextureSource::operator==(Value value) const
{
    return m_value == value;
}

// QurenTriggerMode

QurenTriggerMode::QurenTriggerMode() : m_value(3) {}
// The default 3 is this class's no-value number and writes as the empty text.
QurenTriggerMode::QurenTriggerMode(int value) : m_value(value) {}
QurenTriggerMode::QurenTriggerMode(Value value) : m_value(value) {}

bool QurenTriggerMode::operator=(int value)
{
    m_value = value;
    return true;
}

bool QurenTriggerMode::operator=(Value value)
{
    m_value = value;
    return true;
}

bool QurenTriggerMode::operator=(const QurenTriggerMode& other)
{
    m_value = other.m_value;
    return true;
}

// Example: "NoValue" gives 3 and true. "" also ends at 3 but returns false, because the empty row
// is Produced only.
bool QurenTriggerMode::operator=(const std::string& text)
{
    if (ValueOf(text, kTriggerModeTexts, m_value))
    {
        return true;
    }
    m_value = 3;
    return false;
}

QurenTriggerMode::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenTriggerMode::operator std::string() const
{
    return TextOf(m_value, kTriggerModeTexts, "");
}

// QurenTriggerSignalMode

QurenTriggerSignalMode::QurenTriggerSignalMode() : m_value(2) {}
// Only Value and text setters exist here; the default and every failed lookup give 2.
QurenTriggerSignalMode::QurenTriggerSignalMode(Value value) : m_value(value) {}

bool QurenTriggerSignalMode::operator=(Value value)
{
    m_value = value;
    return true;
}

bool QurenTriggerSignalMode::operator=(const std::string& text)
{
    if (ValueOf(text, kTriggerSignalModeTexts, m_value))
    {
        return true;
    }
    m_value = 2;
    return false;
}

QurenTriggerSignalMode::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenTriggerSignalMode::operator std::string() const
{
    // A stored 2 writes as "", so setting 2 from text needs "NoValue".
    return TextOf(m_value, kTriggerSignalModeTexts, "");
}

// QurenHardwareTriggerSignal

QurenHardwareTriggerSignal::QurenHardwareTriggerSignal() : m_value(0) {}
QurenHardwareTriggerSignal::QurenHardwareTriggerSignal(int value) : m_value(value) {}
QurenHardwareTriggerSignal::QurenHardwareTriggerSignal(Value value) : m_value(value) {}

QurenHardwareTriggerSignal& QurenHardwareTriggerSignal::operator=(int value)
{
    m_value = value;
    return *this;
}

QurenHardwareTriggerSignal& QurenHardwareTriggerSignal::operator=(Value value)
{
    m_value = value;
    return *this;
}

// Returns the object, not a result: an unknown text leaves the value as it was, and the caller
// cannot tell.
QurenHardwareTriggerSignal& QurenHardwareTriggerSignal::operator=(const std::string& text)
{
    ValueOf(text, kHardwareTriggerSignalTexts, m_value);
    return *this;
}

QurenHardwareTriggerSignal::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenHardwareTriggerSignal::operator std::string() const
{
    return TextOf(m_value, kHardwareTriggerSignalTexts, "NoValue");
}

bool QurenHardwareTriggerSignal::operator==(const QurenHardwareTriggerSignal& other) const
{
    return m_value == other.m_value;
}

bool QurenHardwareTriggerSignal::operator==(Value value) const
{
    return m_value == value;
}

// QurenMarkerDotCorrectionOperationMode

QurenMarkerDotCorrectionOperationMode::QurenMarkerDotCorrectionOperationMode() : m_value(0) {}
QurenMarkerDotCorrectionOperationMode::QurenMarkerDotCorrectionOperationMode(int value) : m_value(value) {}
QurenMarkerDotCorrectionOperationMode::QurenMarkerDotCorrectionOperationMode(Value value) : m_value(value) {}

QurenMarkerDotCorrectionOperationMode& QurenMarkerDotCorrectionOperationMode::operator=(int value)
{
    m_value = value;
    return *this;
}

QurenMarkerDotCorrectionOperationMode& QurenMarkerDotCorrectionOperationMode::operator=(Value value)
{
    m_value = value;
    return *this;
}

QurenMarkerDotCorrectionOperationMode& QurenMarkerDotCorrectionOperationMode::operator=(const std::string& text)
{
    ValueOf(text, kMarkerDotCorrectionOperationModeTexts, m_value);
    return *this;
}

QurenMarkerDotCorrectionOperationMode::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenMarkerDotCorrectionOperationMode::operator std::string() const
{
    // The fallback "Off" is also the text of 0, so an unlisted number and 0 write the same text.
    return TextOf(m_value, kMarkerDotCorrectionOperationModeTexts, "Off");
}

bool QurenMarkerDotCorrectionOperationMode::operator==(const QurenMarkerDotCorrectionOperationMode& other) const
{
    return m_value == other.m_value;
}

bool QurenMarkerDotCorrectionOperationMode::operator==(Value value) const
{
    return m_value == value;
}

// QurenOperationMode

QurenOperationMode::QurenOperationMode() : m_value(0) {}
QurenOperationMode::QurenOperationMode(int value) : m_value(value) {}
QurenOperationMode::QurenOperationMode(Value value) : m_value(value) {}

QurenOperationMode& QurenOperationMode::operator=(int value)
{
    m_value = value;
    return *this;
}

QurenOperationMode& QurenOperationMode::operator=(Value value)
{
    m_value = value;
    return *this;
}

// An unknown text leaves the value unchanged; "NoValue" counts as unknown, because its row is
// Produced only.
QurenOperationMode& QurenOperationMode::operator=(const std::string& text)
{
    ValueOf(text, kOperationModeTexts, m_value);
    return *this;
}

QurenOperationMode::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenOperationMode::operator std::string() const
{
    return TextOf(m_value, kOperationModeTexts, "NoValue");
}

bool QurenOperationMode::operator==(const QurenOperationMode& other) const
{
    return m_value == other.m_value;
}

bool QurenOperationMode::operator==(Value value) const
{
    return m_value == value;
}

// QurenOutputTopology

QurenOutputTopology::QurenOutputTopology() : m_value(0) {}
QurenOutputTopology::QurenOutputTopology(int value) : m_value(value) {}
QurenOutputTopology::QurenOutputTopology(Value value) : m_value(value) {}

QurenOutputTopology& QurenOutputTopology::operator=(int value)
{
    m_value = value;
    return *this;
}

QurenOutputTopology& QurenOutputTopology::operator=(Value value)
{
    m_value = value;
    return *this;
}

QurenOutputTopology& QurenOutputTopology::operator=(const std::string& text)
{
    ValueOf(text, kOutputTopologyTexts, m_value);
    return *this;
}

QurenOutputTopology::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenOutputTopology::operator std::string() const
{
    // Values 1 to 4 write their table text and anything else writes "NoValue"; for example, 2
    // gives "Raw".
    return TextOf(m_value, kOutputTopologyTexts, "NoValue");
}

bool QurenOutputTopology::operator==(const QurenOutputTopology& other) const
{
    return m_value == other.m_value;
}

bool QurenOutputTopology::operator==(Value value) const
{
    return m_value == value;
}

// QurenPatternDecompositionReach

QurenPatternDecompositionReach::QurenPatternDecompositionReach() : m_value(1) {}
// Only the default constructor starts at 1. The int and Value constructors take any number, and an
// unlisted one writes as "Small" even though it is not 1.
QurenPatternDecompositionReach::QurenPatternDecompositionReach(int value) : m_value(value) {}
QurenPatternDecompositionReach::QurenPatternDecompositionReach(Value value) : m_value(value) {}

QurenPatternDecompositionReach& QurenPatternDecompositionReach::operator=(int value)
{
    m_value = value;
    return *this;
}

QurenPatternDecompositionReach& QurenPatternDecompositionReach::operator=(Value value)
{
    m_value = value;
    return *this;
}

QurenPatternDecompositionReach& QurenPatternDecompositionReach::operator=(const std::string& text)
{
    ValueOf(text, kPatternDecompositionReachTexts, m_value);
    return *this;
}

QurenPatternDecompositionReach::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenPatternDecompositionReach::operator std::string() const
{
    return TextOf(m_value, kPatternDecompositionReachTexts, "Small");
}

bool QurenPatternDecompositionReach::operator==(const QurenPatternDecompositionReach& other) const
{
    return m_value == other.m_value;
}

bool QurenPatternDecompositionReach::operator==(Value value) const
{
    return m_value == value;
}

// QurenSamplingTopology

QurenSamplingTopology::QurenSamplingTopology() : m_value(0) {}
QurenSamplingTopology::QurenSamplingTopology(int value) : m_value(value) {}
QurenSamplingTopology::QurenSamplingTopology(Value value) : m_value(value) {}

QurenSamplingTopology& QurenSamplingTopology::operator=(int value)
{
    m_value = value;
    return *this;
}

QurenSamplingTopology& QurenSamplingTopology::operator=(Value value)
{
    m_value = value;
    return *this;
}

// Only "Standard" changes the value, to 1; other texts leave it as it was.
QurenSamplingTopology& QurenSamplingTopology::operator=(const std::string& text)
{
    ValueOf(text, kSamplingTopologyTexts, m_value);
    return *this;
}

QurenSamplingTopology::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenSamplingTopology::operator std::string() const
{
    return TextOf(m_value, kSamplingTopologyTexts, "NoValue");
}

bool QurenSamplingTopology::operator==(const QurenSamplingTopology& other) const
{
    return m_value == other.m_value;
}

bool QurenSamplingTopology::operator==(Value value) const
{
    return m_value == value;
}

// QurenDeviceType

QurenDeviceType::QurenDeviceType() : m_value(0) {}
QurenDeviceType::QurenDeviceType(int value) : m_value(value) {}
QurenDeviceType::QurenDeviceType(Value value) : m_value(value) {}
QurenDeviceType::QurenDeviceType(const std::string& text) : m_value(0)
{
    *this = text;
}

// An unrecognised text is not ignored: the value is rebuilt from it.
QurenDeviceType& QurenDeviceType::operator=(const std::string& text)
{
    // A failed lookup gives 0 whatever the value was, and nothing reports it: "Quren3DScan" gives
    // 1, "quren3dscan" gives 0.
    if (!ValueOf(text, kDeviceTypeTexts, m_value))
    {
        m_value = 0;
    }
    return *this;
}

QurenDeviceType::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenDeviceType::operator std::string() const
{
    return TextOf(m_value, kDeviceTypeTexts, "NoValue");
}

// QurenMaintenanceStatus

QurenMaintenanceStatus::QurenMaintenanceStatus() : m_value(100) {}
QurenMaintenanceStatus::QurenMaintenanceStatus(int value) : m_value(value) {}
QurenMaintenanceStatus::QurenMaintenanceStatus(Value value) : m_value(value) {}
QurenMaintenanceStatus::QurenMaintenanceStatus(const std::string& text) : m_value(100)
{
    *this = text;
}

// An unrecognised text is not ignored: the value is rebuilt from it.
QurenMaintenanceStatus& QurenMaintenanceStatus::operator=(const std::string& text)
{
    // Only "QurenMaintenanceSuccessful" (0) and "QurenMaintenanceInProgress" (1) are read; every
    // other text, the error text included, gives 100 without reporting it.
    if (!ValueOf(text, kMaintenanceStatusTexts, m_value))
    {
        m_value = 100;
    }
    return *this;
}

QurenMaintenanceStatus::operator Value() const
{
    return static_cast<Value>(m_value);
}

QurenMaintenanceStatus::operator std::string() const
{
    // An unlisted number writes as "NoValue", a text that no row of this table reads back.
    return TextOf(m_value, kMaintenanceStatusTexts, "NoValue");
}

// QurenTimeout

namespace {

// The special time-outs; any number above 0 is written as its digits.
const TextEntry kTimeoutTexts[] = {
    {0, "ZeroTimeout", Direction::Both},
    {-1, "Infinity", Direction::Both},
    {-2, "LastStored", Direction::Both},
    {-3, "Default", Direction::Both},
};

// The lowest int a timeout may hold through the int paths; anything smaller is raised to it.
constexpr int kTimeoutDefault = QurenTimeout::Default;

} // namespace

QurenTimeout::QurenTimeout() : m_value(kTimeoutDefault) {}

// Raises a number below kTimeoutDefault to it without any signal; the int setter below does the
// same but returns false.
QurenTimeout::QurenTimeout(int value) : m_value(value < kTimeoutDefault ? kTimeoutDefault : value) {}

// The Value constructor and setter store their argument without that clamp.
QurenTimeout::QurenTimeout(Value value) : m_value(value) {}

QurenTimeout::QurenTimeout(const std::string& text) : m_value(kTimeoutDefault)
{
    *this = text;
}

bool QurenTimeout::operator=(int value)
{
    if (value < kTimeoutDefault)
    {
        m_value = kTimeoutDefault;
        return false;
    }
    m_value = value;
    return true;
}

bool QurenTimeout::operator=(Value value)
{
    m_value = value;
    return true;
}

// Read as std::stoi reads base 10 (leading white space and a sign accepted,
// digits up to the first other character), but a text that is no number or lies
// outside the int range is reported by false instead of an exception.
bool QurenTimeout::operator=(const std::string& text)
{
    // Table words come first, so "Infinity" gives -1 before any number parsing. An empty text
    // matches no row and then fails as a number.
    if (ValueOf(text, kTimeoutTexts, m_value))
    {
        return true;
    }
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno only on a range error, so a stale ERANGE from earlier code must be cleared
    // first, or a valid text would fail.
    errno = 0;
    const long number = std::strtol(begin, &end, 10);
    // end == begin means no digit was read (as for "ms" or ""). The INT_MIN/INT_MAX test catches
    // numbers that a wider long still holds, such as "3000000000" where long has 64 bits.
    if (end == begin || errno == ERANGE || number < INT_MIN || number > INT_MAX)
    {
        m_value = kTimeoutDefault;
        return false;
    }
    // Goes through the int setter, so a parsed number below kTimeoutDefault is raised to it and
    // returns false; "  42ms" stores 42 and returns true.
    return *this = static_cast<int>(number);
}

QurenTimeout::operator int() const
{
    return m_value;
}

QurenTimeout::operator std::string() const
{
    // Positive values print as digits, 1500 giving "1500". 0 writes "ZeroTimeout" through the
    // table, and a value with no row writes "Default".
    if (m_value > 0)
    {
        return std::to_string(m_value);
    }
    return TextOf(m_value, kTimeoutTexts, "Default");
}

bool QurenTimeout::operator==(const QurenTimeout& other) const
{
    return m_value == other.m_value;
}

bool QurenTimeout::operator==(Value value) const
{
    return m_value == value;
}

bool QurenTimeout::operator==(int value) const
{
    return m_value == value;
}

// 0 counts as a number here even though it writes as "ZeroTimeout"; no negative value does.
bool QurenTimeout::isNum() const
{
    return m_value >= 0;
}

} // namespace tav::api
