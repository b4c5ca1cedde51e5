/*
 * Gives each scanner record a serialize method that a Boost archive drives in both directions. A
 * record's serialize first hands its base part to Boost, then FormS or FormU picks the body
 * version (and on reading stores it in SerializationVersion), and the body statements transfer
 * fields in a fixed order through Field, Gated and Text. Field sends texts and lists that are
 * being read to bounded readers, while value structures and matrices use free serialize, save and
 * load functions found by argument lookup. Gated skips fields newer than the body version, so
 * field order and gate numbers together are the wire format.
 */
#pragma once

// The versioned wire records of the scanner transport: one record per device
// setting, command parameter set and value, each writing itself to a Boost
// binary archive at a version a peer can read. Nothing in the library opens
// such an archive; the records are registered at load for peers that do.

#include <algorithm>
#include <array>
#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <cstdint>
#include <quren_api/Common/InterprocessTools/BoostSerializable.h>
#include <quren_api/QurenAPI/QurenDataTypes.h>
#include <string>
#include <type_traits>
#include <vector>

// Counts and sizes in an archive are the writer's word. A reader that sized
// its containers by them before seeing the elements would let a few lying
// bytes ask the allocator for any amount, so texts, lists and matrices are
// read in pieces of bounded size and grow only as their elements arrive; a
// lying count then ends at the archive's end like any other cut archive. The
// bytes are exactly those of Boost's own containers.
namespace tav::api::wire {

// Upper bound in bytes on each growth step of the bounded readers, 65536: a list of doubles grows
// by at most 8192 elements per step, a list of bytes by 65536.
inline constexpr std::size_t PieceBytes = std::size_t(1) << 16;

// Text field. Writing, and reading from any archive other than binary_iarchive, use Boost's own
// string handling; only reading a binary_iarchive takes the bounded path below.
template <class Archive> void Field(Archive& ar, std::string& text)
{
    if constexpr (Archive::is_saving::value || !std::is_same_v<Archive, boost::archive::binary_iarchive>)
    {
        ar & text;
    }
    else
    {
        // The same length prefix Boost's binary archive writes for a string, followed by the raw
        // characters. For a length of 150000 the loop grows the text by 65536, 65536 and 18928
        // bytes, reading each piece straight into the tail just added; a length of zero leaves the
        // text empty and reads nothing more.
        std::size_t length = 0;
        ar >> length;
        text.clear();
        while (text.size() < length)
        {
            const std::size_t done = text.size();
            const std::size_t piece = std::min(length - done, PieceBytes);
            text.resize(done + piece);
            // load_binary fills exactly piece bytes; if the stream ends first, Boost throws and
            // the text is left partly grown, so the record is not usable after such a throw.
            ar.load_binary(&text[done], piece);
        }
    }
}

// Reads `count` elements one by one, as Boost reads a list of objects, into
// a list that grows with them.
template <class Archive, class T> void LoadElements(Archive& ar, std::vector<T>& list, std::uint64_t count)
{
    list.clear();
    // The reservation is capped at the number of elements that fit in PieceBytes, and is at least
    // one, so a huge count reserves no more than one piece; beyond that the vector grows only as
    // elements really arrive. For a 200-byte T the cap is 327 elements; for a count of 5 it is 5.
    list.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, std::max<std::size_t>(1, PieceBytes / sizeof(T)))));
    for (std::uint64_t i = 0; i < count; ++i)
    {
        // Each element is built and read into a local first, so a read that throws never leaves a
        // half-read element inside the list.
        T item{};
        ar >> boost::serialization::make_nvp("item", item);
        list.push_back(std::move(item));
        // Tells Boost's object tracking that the object it loaded at the local's address now lives
        // in the list, so later references to it in the archive resolve to the list element rather
        // than to the destroyed local.
        ar.reset_object_address(&list.back(), &item);
    }
}

// A list's count, item version and elements, read as Boost's list reader
// reads them.
template <class Archive, class T> void LoadList(Archive& ar, std::vector<T>& list)
{
    using boost::serialization::collection_size_type;
    using boost::serialization::library_version_type;
    // The archive's library version decides which prefixes follow the count, in the same way
    // Boost's own vector loader decides.
    const library_version_type library(ar.get_library_version());
    collection_size_type count;
    ar >> BOOST_SERIALIZATION_NVP(count);
    // True for archives that read bitwise-serializable elements as one block, for example doubles
    // or bytes in a binary archive; those take the raw piece path, all other elements are read
    // object by object.
    constexpr bool asBytes = boost::serialization::use_array_optimization<Archive>::template apply<T>::type::value;
    if constexpr (asBytes)
    {
        // Boost reads this item version after sizing the list; only its
        // position in the bytes matters.
        unsigned int itemVersion = 0;
        // The item version is present only for the library versions the Boost macro selects;
        // reading it when absent, or skipping it when present, would shift every following byte.
        if (BOOST_SERIALIZATION_VECTOR_VERSIONED(library))
            ar >> BOOST_SERIALIZATION_NVP(itemVersion);
        list.clear();
        // Elements per piece are 65536 / sizeof(T), at least one. With 100000 doubles, twelve
        // pieces of 8192 are read and a final piece of 1696 completes the list.
        const std::size_t pieceElements = std::max<std::size_t>(1, PieceBytes / sizeof(T));
        while (list.size() < count)
        {
            const std::size_t done = list.size();
            const std::size_t piece = std::min<std::size_t>(count - done, pieceElements);
            list.resize(done + piece);
            // Reads the new piece as one contiguous array into the tail that resize just added, so
            // memory grows no faster than the bytes actually present.
            ar >> boost::serialization::make_array<T, collection_size_type>(list.data() + done,
                                                                             collection_size_type(piece));
        }
    }
    else
    {
        // Libraries newer than 3 put an item version between the count and the object elements;
        // older ones do not.
        boost::serialization::item_version_type itemVersion(0);
        if (library_version_type(3) < library)
            ar >> BOOST_SERIALIZATION_NVP(itemVersion);
        LoadElements(ar, list, count);
    }
}

// Stands in for a list of objects while it is read. Boost frames such a list
// as an object of its own (class information on its first appearance, an
// object number when tracked); this type has the same traits, so the archive
// frames it alike and Boost reads that framing for it.
template <class T> struct ListReader
{
    // Refers to the caller's list, which must outlive the reader; serialize fills it in place.
    std::vector<T>& list;
    // Boost calls this after it has read the class information or object number framing the
    // reader, so LoadList finds the count as the next bytes.
    template <class Archive> void serialize(Archive& ar, unsigned int /*version*/) { LoadList(ar, list); }
};

// List field. Writing uses Boost's vector serializer unchanged; reading takes one of two bounded
// paths depending on how Boost frames a vector of T.
template <class Archive, class T> void Field(Archive& ar, std::vector<T>& list)
{
    using boost::serialization::implementation_level;
    if constexpr (Archive::is_saving::value)
    {
        ar & list;
    }
    else if constexpr (implementation_level<std::vector<T>>::value == boost::serialization::object_serializable)
    {
        // A vector at object level carries no class framing, so the count comes first and LoadList
        // can read it directly.
        LoadList(ar, list);
    }
    else
    {
        // Compile-time guard: if Boost framed vector<T> with a different implementation level,
        // tracking level or version than ListReader<T>, the framing read for the reader would not
        // match what was written for the list, so the build stops instead.
        static_assert(implementation_level<std::vector<T>>::value == implementation_level<ListReader<T>>::value &&
                          boost::serialization::tracking_level<std::vector<T>>::value ==
                              boost::serialization::tracking_level<ListReader<T>>::value &&
                          boost::serialization::version<std::vector<T>>::value ==
                              boost::serialization::version<ListReader<T>>::value,
                      "a list must be framed as Boost frames it");
        ListReader<T> reader{list};
        // Reading the reader through the archive makes Boost consume the class information and
        // object number written for the vector, then call ListReader::serialize for the elements.
        ar >> BOOST_SERIALIZATION_NVP(reader);
    }
}

// Every other field goes through Boost's operator&; the string and vector overloads above are more
// specialized and are chosen for those types.
template <class Archive, class T> void Field(Archive& ar, T& value)
{
    ar & value;
}

} // namespace tav::api::wire

// Value structures: bodies only, class version 0.
namespace tav::api {

// x, y, z in that order; planes, projection geometry and the matrix rows of the records below nest
// this layout.
template <class Archive, class T> void serialize(Archive& ar, Point3<T>& p, unsigned int /*version*/)
{
    ar & p.x;
    ar & p.y;
    ar & p.z;
}

template <class Archive, class T> void serialize(Archive& ar, Scalar<T>& s, unsigned int /*version*/)
{
    ar & s.value;
}

// Peers expect the normal as one nested point, then the offset.
template <class Archive, class T> void serialize(Archive& ar, Plane<T>& plane, unsigned int /*version*/)
{
    // Copies the normal into a temporary point: saving writes the plane's current values, loading
    // fills the temporary and the three assignments copy it back; when saving, those assignments
    // rewrite the same values.
    Point3<T> normal{plane.x, plane.y, plane.z};
    ar & normal;
    ar & plane.d;
    plane.x = normal.x;
    plane.y = normal.y;
    plane.z = normal.z;
}

template <class Archive, class T> void serialize(Archive& ar, AxisVolume<T>& volume, unsigned int /*version*/)
{
    ar & volume.min;
    ar & volume.max;
}

template <class Archive, class T> void serialize(Archive& ar, QurenSize_<T>& size, unsigned int /*version*/)
{
    ar & size.Width;
    ar & size.Height;
}

// Origin and the four tangential vectors go through Boost directly; the two contour point lists go
// through wire::Field so that reading them is bounded.
template <class Archive> void serialize(Archive& ar, ProjectionGeometry_64f& g, unsigned int /*version*/)
{
    ar & g.Origin;
    ar & g.TopLeftTangentialVector;
    ar & g.TopRightTangentialVector;
    ar & g.BottomLeftTangentialVector;
    ar & g.BottomRightTangentialVector;
    wire::Field(ar, g.TopContourPoints);
    wire::Field(ar, g.BottomContourPoints);
}

// Size (Width = columns, Height = rows), then the elements row by row.
template <class Archive, class T> void save(Archive& ar, const Mat2D<T>& m, unsigned int /*version*/)
{
    // The size is copied into a QurenSize_<int> so the same layout is written as load reads. A 640
    // by 480 matrix writes its size and then 307200 elements, row 0 first.
    QurenSize_<int> size = m.Size;
    ar & size;
    for (int row = 0; row < size.Height; ++row)
        for (int col = 0; col < size.Width; ++col)
            ar & m.At(row, col);
}

template <class Archive, class T> void load(Archive& ar, Mat2D<T>& m, unsigned int /*version*/)
{
    QurenSize_<int> size;
    ar & size;
    // A non-positive side means an empty matrix; resizing to it would ask for
    // a negative element count.
    if (size.Width <= 0 || size.Height <= 0)
        size = QurenSize_<int>(0, 0);
    // The elements are read before the matrix is sized, so that a lying size
    // runs into the archive's end instead of the allocator.
    std::vector<T> elements;
    // Width times height is computed in 64 bits, so sides of 70000 ask for 4900000000 elements
    // instead of overflowing an int; a cut archive then fails while those elements are being read.
    wire::LoadElements(ar, elements, std::uint64_t(size.Width) * std::uint64_t(size.Height));
    // Resize reports refusal as false; turning that into an archive_exception makes it end the
    // read the same way a damaged archive does.
    if (!m.Resize(size))
        throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception,
                                                "matrix size refused");
    // Elements are moved back in the same row-major order save wrote them.
    std::size_t next = 0;
    for (int row = 0; row < m.Size.Height; ++row)
        for (int col = 0; col < m.Size.Width; ++col)
            m.At(row, col) = std::move(elements[next++]);
}

template <class Archive, class T> void serialize(Archive& ar, Mat2D<T>& m, unsigned int version)
{
    // Boost's split_free sends loading to load and saving to save above.
    boost::serialization::split_free(ar, m, version);
}

} // namespace tav::api

namespace tav::api {

using tav::Interprocess::BoostSerializable;

namespace wire {

// Form S: base part; on reading the stored version becomes the record's and
// gates the body, on writing the registry (or the class version) does.
template <class Archive, class Record, class Body>
void FormS(Archive& ar, Record& record, unsigned int stored, Body body)
{
    // The base part always precedes the body, in both forms and both directions.
    ar & boost::serialization::base_object<BoostSerializable>(record);
    // On reading, a capturing settings record stored at version 3 runs its body with 3 and
    // afterwards reports 3 in SerializationVersion.
    unsigned int version = stored;
    if constexpr (Archive::is_saving::value)
        version = tav::Interprocess::WriteBodyVersion(record);
    else
        record.SerializationVersion = stored;
    body(version);
}

// Form U: the archive's version for both directions; no registry.
template <class Archive, class Record, class Body>
void FormU(Archive& ar, Record& record, unsigned int version, Body body)
{
    ar & boost::serialization::base_object<BoostSerializable>(record);
    // Set in both directions, so after saving SerializationVersion also holds the version Boost
    // passed for this class.
    record.SerializationVersion = version;
    body(version);
}

// A field present from version `gate` on; reading an older body gives it
// `fallback`.
template <class Archive, class T, class D>
void Gated(Archive& ar, unsigned int version, unsigned int gate, T& field, const D& fallback)
{
    // With body version 2 and gate 3 the field is skipped both ways: nothing is written, and on
    // reading the fallback is assigned so the field does not keep an earlier value.
    if (version >= gate)
        Field(ar, field);
    else if constexpr (Archive::is_loading::value)
        field = fallback;
}

// Without a fallback, a skipped field on reading keeps whatever value the record already held, for
// a fresh record the one its constructor gave it.
template <class Archive, class T> void Gated(Archive& ar, unsigned int version, unsigned int gate, T& field)
{
    if (version >= gate)
        Field(ar, field);
}

// Plain text records send the string itself through the bounded text path.
template <class Archive> void Text(Archive& ar, std::string& value)
{
    Field(ar, value);
}

// Enumeration-like values travel as their names.
template <class Archive, class E> void Text(Archive& ar, E& value)
{
    // On saving the value is converted to its name; on reading the name from the archive is
    // assigned back, so the value type must support both conversions, and what an unknown name
    // becomes is decided by that assignment.
    std::string text;
    if constexpr (Archive::is_saving::value)
        text = static_cast<std::string>(value);
    Field(ar, text);
    if constexpr (Archive::is_loading::value)
        value = text;
}

} // namespace wire

// Reports the record's name, spelled as the macro argument, and its version. Each non-zero version
// given here equals the BOOST_CLASS_VERSION declared for the same record at the end; the others
// stay at Boost's default 0.
#define TAV_WIRE_INFO(Name, Version)                                                                         \
    BoostSerializableInfo GetSerializableInfo() const override                                               \
    {                                                                                                        \
        return {#Name, Version};                                                                             \
    }

// Text records: one text, the value's name or the text itself.
#define TAV_TEXT_RECORD(Name, Type, Form)                                                                    \
    class Name : public BoostSerializable                                                                    \
    {                                                                                                        \
    public:                                                                                                  \
        Name() = default;                                                                                    \
        Name(const Type& value) : Value(value) {}                                                            \
        TAV_WIRE_INFO(Name, 0)                                                                               \
        Type Value;                                                                                          \
        template <class Archive> void serialize(Archive& ar, unsigned int version)                           \
        {                                                                                                    \
            wire::Form(ar, *this, version, [&](unsigned int) { wire::Text(ar, Value); });                    \
        }                                                                                                    \
    };

// The body ignores its version and transfers one text. The coding strategy and coding quality
// records take form U, so their SerializationVersion follows the archive both ways; the rest take
// form S.
TAV_TEXT_RECORD(QurenCodingStrategyInternal, QurenCodingStrategy, FormU)
TAV_TEXT_RECORD(QurenCodingQualityInternal, QurenCodingQuality, FormU)
TAV_TEXT_RECORD(QurenTextureSourceInternal, QurenTextureSource, FormS)
TAV_TEXT_RECORD(QurenHardwareTriggerSignalInternal, QurenHardwareTriggerSignal, FormS)
TAV_TEXT_RECORD(QurenOperationModeInternal, QurenOperationMode, FormS)
TAV_TEXT_RECORD(QurenSamplingTopologyInternal, QurenSamplingTopology, FormS)
TAV_TEXT_RECORD(QurenOutputTopologyInternal, QurenOutputTopology, FormS)
TAV_TEXT_RECORD(QurenSurfaceSmoothnessInternal, QurenSurfaceSmoothness, FormS)
TAV_TEXT_RECORD(QurenTemperaturesReaderInternal, QurenTemperaturesReader, FormS)
TAV_TEXT_RECORD(QurenTriggerModeInternal, QurenTriggerMode, FormS)
TAV_TEXT_RECORD(QurenCoordinateSpaceInternal, QurenCoordinateSpace, FormS)
TAV_TEXT_RECORD(QurenActiveProfileInternal, std::string, FormS)
TAV_TEXT_RECORD(QurenProfileInternal, std::string, FormS)
TAV_TEXT_RECORD(HardwareIdentificationInternal, std::string, FormS)
TAV_TEXT_RECORD(FeatureErrorCodeInternal, std::string, FormS)

// Records that transfer nothing, not even their base part.
#define TAV_EMPTY_RECORD(Name)                                                                               \
    class Name : public BoostSerializable                                                                    \
    {                                                                                                        \
    public:                                                                                                  \
        TAV_WIRE_INFO(Name, 0)                                                                               \
        template <class Archive> void serialize(Archive&, unsigned int) {}                                   \
    };

TAV_EMPTY_RECORD(QurenColorSettingsInternal)
TAV_EMPTY_RECORD(QurenAdditionalCameraCalibrationInternal)
TAV_EMPTY_RECORD(QurenSupportedColorCapturingModesInternal)
TAV_EMPTY_RECORD(QurenSupportedColorExposureInternal)
TAV_EMPTY_RECORD(QurenSupportedColorIsoInternal)
TAV_EMPTY_RECORD(QurenSupportedColorWBPresetsInternal)

// Command parameter records without fields: their base part only.
#define TAV_BASE_ONLY_RECORD(Name)                                                                           \
    class Name : public BoostSerializable                                                                    \
    {                                                                                                        \
    public:                                                                                                  \
        TAV_WIRE_INFO(Name, 0)                                                                               \
        template <class Archive> void serialize(Archive& ar, unsigned int version)                           \
        {                                                                                                    \
            wire::FormU(ar, *this, version, [](unsigned int) {});                                            \
        }                                                                                                    \
    };

TAV_BASE_ONLY_RECORD(LockGUICommandParams)
TAV_BASE_ONLY_RECORD(UnlockGUICommandParams)
TAV_BASE_ONLY_RECORD(LogOutCommandParams)
TAV_BASE_ONLY_RECORD(ResetActivePresetCommandParams)
TAV_BASE_ONLY_RECORD(SaveSettingsCommandParams)
TAV_BASE_ONLY_RECORD(StartAcquisitionCommandParams)
TAV_BASE_ONLY_RECORD(StopAcquisitionCommandParams)

// A record with form S whose body is given as the statements after it.
#define TAV_FORM_S(...)                                                                                      \
    template <class Archive> void serialize(Archive& ar, unsigned int stored)                                \
    {                                                                                                        \
        wire::FormS(ar, *this, stored, [&](unsigned int v) {                                                 \
            (void)v;                                                                                         \
            __VA_ARGS__                                                                                      \
        });                                                                                                  \
    }

#define TAV_FORM_U(...)                                                                                      \
    template <class Archive> void serialize(Archive& ar, unsigned int version)                               \
    {                                                                                                        \
        wire::FormU(ar, *this, version, [&](unsigned int) { __VA_ARGS__ });                                  \
    }

class QurenTimeoutInternal : public BoostSerializable
{
public:
    // Defaults to the default QurenTimeout converted to int.
    TAV_WIRE_INFO(QurenTimeoutInternal, 0)
    std::int32_t Value = static_cast<int>(QurenTimeout());
    // Just the base part and one 32-bit integer.
    TAV_FORM_S(ar & Value;)
};

// Two bases: the record base supplies the wire framing and the plain size supplies Width and
// Height, so the record also converts to a QurenSize_<int> reference.
class QurenSizeInternal : public BoostSerializable, public QurenSize_<int>
{
public:
    QurenSizeInternal() = default;
    QurenSizeInternal(const QurenSize_<int>& size) : QurenSize_<int>(size) {}
    // Unlike a plain QurenSize_<int>, which travels as Width and Height alone, this record writes
    // its base part first and then the same two integers.
    TAV_WIRE_INFO(QurenSizeInternal, 0)
    TAV_FORM_S(ar & Width; ar & Height;)
};

class QurenSizeInternal_64f : public BoostSerializable, public QurenSize_<double>
{
public:
    QurenSizeInternal_64f() = default;
    QurenSizeInternal_64f(const QurenSize_<double>& size) : QurenSize_<double>(size) {}
    // The double counterpart of QurenSizeInternal, nested by the marker scale and pixel size
    // fields below.
    TAV_WIRE_INFO(QurenSizeInternal_64f, 0)
    TAV_FORM_S(ar & Width; ar & Height;)
};

class QurenStatusInternal : public BoostSerializable
{
public:
    // The defaulted argument makes this the default constructor too, copying the three flags of a
    // default QurenStatus.
    QurenStatusInternal(const QurenStatus& s = QurenStatus())
        : Attached(s.Attached), Connected(s.Connected), Acquiring(s.Acquiring)
    {
    }
    TAV_WIRE_INFO(QurenStatusInternal, 0)
    bool Attached;
    bool Connected;
    bool Acquiring;
    // The three flags in this order after the base part.
    TAV_FORM_S(ar & Attached; ar & Connected; ar & Acquiring;)
};

class QurenCapturingModeInternal : public BoostSerializable
{
public:
    QurenCapturingModeInternal(const QurenCapturingMode& m = QurenCapturingMode()) : Resolution(m.Resolution)
    {
    }
    TAV_WIRE_INFO(QurenCapturingModeInternal, 0)
    QurenSizeInternal Resolution;
    // Form U: the resolution is a nested record, so its own base part and two integers follow this
    // record's base part.
    TAV_FORM_U(ar & Resolution;)
};

class QurenSupportedCapturingModesInternal : public BoostSerializable
{
public:
    TAV_WIRE_INFO(QurenSupportedCapturingModesInternal, 0)
    std::vector<QurenCapturingModeInternal> Modes;
    // The modes are records, not arithmetic values, so reading goes object by object through
    // LoadElements with a reservation capped by PieceBytes.
    TAV_FORM_U(wire::Field(ar, Modes);)
};

class QurenSupportedSinglePatternExposureInternal : public BoostSerializable
{
public:
    TAV_WIRE_INFO(QurenSupportedSinglePatternExposureInternal, 0)
    std::vector<double> Exposures;
    // Doubles are arithmetic, so in a binary archive Boost's array optimization applies and they
    // are read in raw pieces of 8192.
    TAV_FORM_U(wire::Field(ar, Exposures);)
};

class QurenCapturingSettingsInternal : public BoostSerializable
{
public:
    // The defaulted argument copies every setting from a default QurenCapturingSettings; a freshly
    // built record reading an older body keeps those values for the fields it skips.
    QurenCapturingSettingsInternal(const QurenCapturingSettings& s = QurenCapturingSettings())
        : ShutterMultiplier(s.ShutterMultiplier), ScanMultiplier(s.ScanMultiplier),
          CameraOnlyMode(s.CameraOnlyMode), AmbientLightSuppression(s.AmbientLightSuppression),
          MaximumFPS(s.MaximumFPS), CodingStrategy(s.CodingStrategy), CodingQuality(s.CodingQuality),
          TextureSource(s.TextureSource), SinglePatternExposure(s.SinglePatternExposure),
          LaserPower(s.LaserPower), LEDPower(s.LEDPower), ProjectionOffsetLeft(s.ProjectionOffsetLeft),
          ProjectionOffsetRight(s.ProjectionOffsetRight), HardwareTrigger(s.HardwareTrigger),
          HardwareTriggerSignal(s.HardwareTriggerSignal)
    {
    }
    TAV_WIRE_INFO(QurenCapturingSettingsInternal, 5)
    std::int32_t ShutterMultiplier;
    std::int32_t ScanMultiplier;
    bool CameraOnlyMode;
    bool AmbientLightSuppression;
    double MaximumFPS;
    QurenCodingStrategyInternal CodingStrategy;
    QurenCodingQualityInternal CodingQuality;
    QurenTextureSourceInternal TextureSource;
    double SinglePatternExposure;
    std::int32_t LaserPower;
    std::int32_t LEDPower;
    std::int32_t ProjectionOffsetLeft;
    std::int32_t ProjectionOffsetRight;
    bool HardwareTrigger;
    QurenHardwareTriggerSignalInternal HardwareTriggerSignal;
    // The body version decides how far the list goes: version 0 carries only the two multipliers;
    // 1 adds the mode flags, frame rate, coding, texture and exposure; 2 laser power; 3 LED power
    // and both projection offsets; 4 the hardware trigger; 5 its signal. A version-3 body thus
    // ends after ProjectionOffsetRight.
    TAV_FORM_S(ar & ShutterMultiplier; ar & ScanMultiplier; wire::Gated(ar, v, 1, CameraOnlyMode);
               wire::Gated(ar, v, 1, AmbientLightSuppression); wire::Gated(ar, v, 1, MaximumFPS);
               wire::Gated(ar, v, 1, CodingStrategy); wire::Gated(ar, v, 1, CodingQuality);
               wire::Gated(ar, v, 1, TextureSource); wire::Gated(ar, v, 1, SinglePatternExposure);
               wire::Gated(ar, v, 2, LaserPower); wire::Gated(ar, v, 3, LEDPower);
               wire::Gated(ar, v, 3, ProjectionOffsetLeft); wire::Gated(ar, v, 3, ProjectionOffsetRight);
               wire::Gated(ar, v, 4, HardwareTrigger); wire::Gated(ar, v, 5, HardwareTriggerSignal);)
};

class QurenNormalAngleInternal : public BoostSerializable
{
public:
    QurenNormalAngleInternal(const QurenNormalAngle& a = QurenNormalAngle())
        : MaxCameraAngle(a.MaxCameraAngle), MaxProjectorAngle(a.MaxProjectorAngle),
          MinHalfwayAngle(a.MinHalfwayAngle), MaxHalfwayAngle(a.MaxHalfwayAngle)
    {
    }
    TAV_WIRE_INFO(QurenNormalAngleInternal, 0)
    double MaxCameraAngle;
    double MaxProjectorAngle;
    double MinHalfwayAngle;
    double MaxHalfwayAngle;
    // The four angles in this order after the base part.
    TAV_FORM_S(ar & MaxCameraAngle; ar & MaxProjectorAngle; ar & MinHalfwayAngle; ar & MaxHalfwayAngle;)
};

class Quren3DROIInternal : public BoostSerializable
{
public:
    Quren3DROIInternal(const Quren3DROI& r = Quren3DROI())
        : CameraSpace(r.CameraSpace), PointCloudSpace(r.PointCloudSpace)
    {
    }
    TAV_WIRE_INFO(Quren3DROIInternal, 0)
    AxisVolume<double> CameraSpace;
    AxisVolume<double> PointCloudSpace;
    // Each volume travels as its min corner then its max corner.
    TAV_FORM_S(ar & CameraSpace; ar & PointCloudSpace;)
};

class QurenProcessingSettingsInternal : public BoostSerializable
{
public:
    QurenProcessingSettingsInternal(const QurenProcessingSettings& s = QurenProcessingSettings())
        : Confidence(s.Confidence), ROI3D(s.ROI3D), NormalAngle(s.NormalAngle),
          SurfaceSmoothness(s.SurfaceSmoothness), NormalsEstimationRadius(s.NormalsEstimationRadius),
          CalibrationVolumeOnly(s.CalibrationVolumeOnly),
          InterreflectionsFiltering(s.InterreflectionsFiltering),
          InterreflectionFilterStrength(s.InterreflectionFilterStrength)
    {
    }
    TAV_WIRE_INFO(QurenProcessingSettingsInternal, 4)
    double Confidence;
    Quren3DROIInternal ROI3D;
    QurenNormalAngleInternal NormalAngle;
    QurenSurfaceSmoothnessInternal SurfaceSmoothness;
    std::int32_t NormalsEstimationRadius;
    bool CalibrationVolumeOnly;
    bool InterreflectionsFiltering;
    double InterreflectionFilterStrength;
    // Confidence is always present; version 1 adds ROI, normal angle, smoothness and radius, 2 the
    // calibration-volume flag, 3 interreflection filtering, 4 its strength. None has a fallback,
    // so an older body leaves the later fields as they were.
    TAV_FORM_S(ar & Confidence; wire::Gated(ar, v, 1, ROI3D); wire::Gated(ar, v, 1, NormalAngle);
               wire::Gated(ar, v, 1, SurfaceSmoothness); wire::Gated(ar, v, 1, NormalsEstimationRadius);
               wire::Gated(ar, v, 2, CalibrationVolumeOnly); wire::Gated(ar, v, 3, InterreflectionsFiltering);
               wire::Gated(ar, v, 4, InterreflectionFilterStrength);)
};

class QurenCoordinateTransformationInternal : public BoostSerializable
{
public:
    // Valid takes whether the source transformation reports support.
    QurenCoordinateTransformationInternal(
        const QurenCoordinateTransformation& t = QurenCoordinateTransformation())
        : Translation(t.Translation), Valid(t.isSupported())
    {
        // Copies only rows the source has, and only when it has at least three columns: a 2 by 3
        // source fills rows 0 and 1 and row 2 stays zero from the member's value initialization,
        // while a source with two columns leaves all three rows zero.
        for (int row = 0; row < 3; ++row)
            if (t.Rotation.Size.Height > row && t.Rotation.Size.Width >= 3)
                Rotation[row] = {t.Rotation.At(row, 0).value, t.Rotation.At(row, 1).value,
                                 t.Rotation.At(row, 2).value};
    }
    TAV_WIRE_INFO(QurenCoordinateTransformationInternal, 1)
    std::array<Point3<double>, 3> Rotation{};
    Point3<double> Translation;
    bool Valid;
    // Three rotation rows as points, the translation, then Valid from version 1; a version-0 body
    // reads as valid because of the true fallback.
    TAV_FORM_S(ar & Rotation[0]; ar & Rotation[1]; ar & Rotation[2]; ar & Translation;
               wire::Gated(ar, v, 1, Valid, true);)
};

class QurenCoordinatesMarkersSettingsInternal : public BoostSerializable
{
public:
    QurenCoordinatesMarkersSettingsInternal(
        const QurenCoordinatesMarkersSettings& s = QurenCoordinatesMarkersSettings())
        : InvertedMarkers(s.InvertedMarkers), MarkerScale(s.MarkerScale)
    {
    }
    TAV_WIRE_INFO(QurenCoordinatesMarkersSettingsInternal, 1)
    bool InvertedMarkers;
    QurenSizeInternal_64f MarkerScale;
    // MarkerScale exists from version 1; reading an older body resets it to a default-constructed
    // size record.
    TAV_FORM_S(ar & InvertedMarkers; wire::Gated(ar, v, 1, MarkerScale, QurenSizeInternal_64f());)
};

class QurenCoordinatesSettingsInternal : public BoostSerializable
{
public:
    QurenCoordinatesSettingsInternal(const QurenCoordinatesSettings& s = QurenCoordinatesSettings())
        : MarkersSettings(s.MarkersSettings), CoordinateSpace(s.CoordinateSpace),
          RecognizeMarkers(s.RecognizeMarkers), CustomTransformation(s.CustomTransformation),
          RobotTransformation(s.RobotTransformation)
    {
    }
    TAV_WIRE_INFO(QurenCoordinatesSettingsInternal, 1)
    QurenCoordinatesMarkersSettingsInternal MarkersSettings;
    QurenCoordinateSpaceInternal CoordinateSpace;
    bool RecognizeMarkers;
    QurenCoordinateTransformationInternal CustomTransformation;
    QurenCoordinateTransformationInternal RobotTransformation;
    // The robot transformation travels only from version 1; reading an older body marks it invalid
    // and leaves its rotation and translation untouched.
    TAV_FORM_S(ar & MarkersSettings; ar & CoordinateSpace; ar & RecognizeMarkers; ar & CustomTransformation;
               if (v >= 1) ar & RobotTransformation;
               else if constexpr (Archive::is_loading::value) RobotTransformation.Valid = false;)
};

class QurenCalibrationSettingsInternal : public BoostSerializable
{
public:
    QurenCalibrationSettingsInternal(const QurenCalibrationSettings& s = QurenCalibrationSettings())
        : DistortionCoefficients(s.DistortionCoefficients), FocusLength(s.FocusLength), PixelSize(s.PixelSize)
    {
        // Same row copy as the coordinate transformation: rows are filled only when the camera
        // matrix has them and has at least three columns.
        for (int row = 0; row < 3; ++row)
            if (s.CameraMatrix.Size.Height > row && s.CameraMatrix.Size.Width >= 3)
                CameraMatrix[row] = {s.CameraMatrix.At(row, 0).value, s.CameraMatrix.At(row, 1).value,
                                     s.CameraMatrix.At(row, 2).value};
    }
    TAV_WIRE_INFO(QurenCalibrationSettingsInternal, 0)
    std::array<Point3<double>, 3> CameraMatrix{};
    std::vector<double> DistortionCoefficients;
    double FocusLength;
    QurenSizeInternal_64f PixelSize;
    // Matrix rows, the distortion list through the bounded list reader, the focus length, then the
    // pixel size record.
    TAV_FORM_S(ar & CameraMatrix[0]; ar & CameraMatrix[1]; ar & CameraMatrix[2]; wire::Field(ar, DistortionCoefficients);
               ar & FocusLength; ar & PixelSize;)
};

class AdditionalCameraCalibrationInternal : public BoostSerializable
{
public:
    AdditionalCameraCalibrationInternal(
        const QurenAdditionalCameraCalibration& c = QurenAdditionalCameraCalibration())
        : CalibrationSettings(c.CalibrationSettings), CameraResolution(c.CameraResolution),
          CoordinateTransformation(c.CoordinateTransformation)
    {
    }
    TAV_WIRE_INFO(AdditionalCameraCalibrationInternal, 0)
    QurenCalibrationSettingsInternal CalibrationSettings;
    QurenSizeInternal CameraResolution;
    QurenCoordinateTransformationInternal CoordinateTransformation;
    // Three nested records, each bringing its own base part and its own stored version.
    TAV_FORM_S(ar & CalibrationSettings; ar & CameraResolution; ar & CoordinateTransformation;)
};

// The five original output flags and the event map added at version 1.
class FrameOutputSettingsInternal : public BoostSerializable
{
public:
    FrameOutputSettingsInternal(const FrameOutputSettings& s = FrameOutputSettings())
        : SendPointCloud(s.SendPointCloud), SendNormalMap(s.SendNormalMap), SendDepthMap(s.SendDepthMap),
          SendConfidenceMap(s.SendConfidenceMap), SendTexture(s.SendTexture), SendEventMap(s.SendEventMap)
    {
    }
    TAV_WIRE_INFO(FrameOutputSettingsInternal, 1)
    bool SendPointCloud;
    bool SendNormalMap;
    bool SendDepthMap;
    bool SendConfidenceMap;
    bool SendTexture;
    bool SendEventMap;
    // The event map flag travels from version 1; reading a version-0 body sets it to false.
    TAV_FORM_S(ar & SendPointCloud; ar & SendNormalMap; ar & SendDepthMap; ar & SendConfidenceMap;
               ar & SendTexture; wire::Gated(ar, v, 1, SendEventMap, false);)
};

class QurenDrevalithInternal : public BoostSerializable
{
public:
    QurenDrevalithInternal(const QurenDrevalith& d = QurenDrevalith())
        : OperationMode(d.OperationMode), LaserPower(d.LaserPower), MaximumFPS(d.MaximumFPS),
          HardwareTrigger(d.HardwareTrigger), HardwareTriggerSignal(d.HardwareTriggerSignal)
    {
    }
    TAV_WIRE_INFO(QurenDrevalithInternal, 2)
    QurenOperationModeInternal OperationMode;
    std::int32_t LaserPower;
    double MaximumFPS;
    bool HardwareTrigger;
    QurenHardwareTriggerSignalInternal HardwareTriggerSignal;
    // Mode, laser power and frame rate always; the trigger from version 1 and its signal from
    // version 2, with no fallbacks.
    TAV_FORM_S(ar & OperationMode; ar & LaserPower; ar & MaximumFPS; wire::Gated(ar, v, 1, HardwareTrigger);
               wire::Gated(ar, v, 2, HardwareTriggerSignal);)
};

class QurenDrevalithCameraModeInternal : public BoostSerializable
{
public:
    QurenDrevalithCameraModeInternal(const QurenDrevalithCameraMode& m = QurenDrevalithCameraMode())
        : Exposure(m.Exposure), SamplingTopology(m.SamplingTopology), OutputTopology(m.OutputTopology),
          CodingStrategy(m.CodingStrategy)
    {
    }
    TAV_WIRE_INFO(QurenDrevalithCameraModeInternal, 0)
    double Exposure;
    QurenSamplingTopologyInternal SamplingTopology;
    QurenOutputTopologyInternal OutputTopology;
    QurenCodingStrategyInternal CodingStrategy;
    // The exposure followed by three nested text records.
    TAV_FORM_S(ar & Exposure; ar & SamplingTopology; ar & OutputTopology; ar & CodingStrategy;)
};

class QurenDrevalithScannerModeInternal : public BoostSerializable
{
public:
    QurenDrevalithScannerModeInternal(const QurenDrevalithScannerMode& m = QurenDrevalithScannerMode())
        : ShutterMultiplier(m.ShutterMultiplier), ScanMultiplier(m.ScanMultiplier),
          CodingStrategy(m.CodingStrategy), CodingQuality(m.CodingQuality), TextureSource(m.TextureSource),
          Exposure(m.Exposure)
    {
    }
    TAV_WIRE_INFO(QurenDrevalithScannerModeInternal, 1)
    std::int32_t ShutterMultiplier;
    std::int32_t ScanMultiplier;
    QurenCodingStrategyInternal CodingStrategy;
    QurenCodingQualityInternal CodingQuality;
    QurenTextureSourceInternal TextureSource;
    double Exposure;
    // Exposure travels from version 1, without a fallback.
    TAV_FORM_S(ar & ShutterMultiplier; ar & ScanMultiplier; ar & CodingStrategy; ar & CodingQuality;
               ar & TextureSource; wire::Gated(ar, v, 1, Exposure);)
};

class QurenProfileDescriptorInternal : public BoostSerializable
{
public:
    QurenProfileDescriptorInternal(const QurenProfileDescriptor& d = QurenProfileDescriptor())
        : Name(d.Name), IsFactory(d.IsFactory)
    {
    }
    TAV_WIRE_INFO(QurenProfileDescriptorInternal, 0)
    std::string Name;
    bool IsFactory;
    // The name as bounded text, then the factory flag.
    TAV_FORM_S(wire::Field(ar, Name); ar & IsFactory;)
};

class QurenProfilesDescriptorListInternal : public BoostSerializable
{
public:
    TAV_WIRE_INFO(QurenProfilesDescriptorListInternal, 0)
    std::vector<QurenProfileDescriptorInternal> Profiles;
    // A list of descriptor records, read one at a time.
    TAV_FORM_S(wire::Field(ar, Profiles);)
};

class QurenProfileContentInternal : public BoostSerializable
{
public:
    QurenProfileContentInternal(const QurenProfileContent& c = QurenProfileContent())
        : Name(c.Name), Content(c.Content)
    {
    }
    TAV_WIRE_INFO(QurenProfileContentInternal, 0)
    std::string Name;
    std::vector<unsigned char> Content;
    // The name comes first; the content bytes are arithmetic, so a binary archive reads them in 64
    // KiB pieces.
    TAV_FORM_S(wire::Field(ar, Name); wire::Field(ar, Content);)
};

class QurenReprojectionMapInternal : public BoostSerializable
{
public:
    TAV_WIRE_INFO(QurenReprojectionMapInternal, 0)
    Mat2D<Point3<float>> Map;
    // Goes through the Mat2D save and load above: size, then points row by row, with elements read
    // before the matrix is resized.
    TAV_FORM_S(ar & Map;)
};

class QurenScanningVolumeInternal : public BoostSerializable
{
public:
    QurenScanningVolumeInternal(const QurenScanningVolume& v = QurenScanningVolume())
        : CuttingPlanes(v.CuttingPlanes), ProjectionGeometry(v.ProjectionGeometry)
    {
    }
    TAV_WIRE_INFO(QurenScanningVolumeInternal, 0)
    std::vector<Plane<double>> CuttingPlanes;
    ProjectionGeometry_64f ProjectionGeometry;
    // The plane list through the bounded list reader, then the geometry with its own bounded
    // contour lists.
    TAV_FORM_S(wire::Field(ar, CuttingPlanes); ar & ProjectionGeometry;)
};

class IntensityImageInternal : public BoostSerializable
{
public:
    IntensityImageInternal() = default;
    // The matrix's size and its elements in storage order.
    explicit IntensityImageInternal(const Mat2D<Scalar<float>>& image) : Size(image.Size)
    {
        // Negative sides count as zero, so count is width times height only when both are
        // positive: a 4 by 3 image copies 12 values, a -1 by 3 image none.
        const std::size_t count = static_cast<std::size_t>(image.Size.Width > 0 ? image.Size.Width : 0) *
                                  static_cast<std::size_t>(image.Size.Height > 0 ? image.Size.Height : 0);
        Data.reserve(count);
        // Reads image.Data in storage order, taking each element's value; Data must hold at least
        // count elements.
        for (std::size_t i = 0; i < count; ++i)
            Data.push_back(image.Data[i].value);
    }
    TAV_WIRE_INFO(IntensityImageInternal, 0)
    QurenSizeInternal Size;
    std::vector<float> Data;
    // The size record, then the values through the bounded list reader.
    TAV_FORM_S(ar & Size; wire::Field(ar, Data);)
};

class GetHWStatusCommandParams : public BoostSerializable
{
public:
    TAV_WIRE_INFO(GetHWStatusCommandParams, 0)
    QurenStatusInternal Status;
    QurenTriggerModeInternal TriggerMode;
    // The status record, then the trigger mode as a text record.
    TAV_FORM_S(ar & Status; ar & TriggerMode;)
};

class SaveLastOutputCommandParams : public BoostSerializable
{
public:
    TAV_WIRE_INFO(SaveLastOutputCommandParams, 0)
    std::string FilePath;
    std::int32_t FrameID = 0;
    TAV_FORM_S(wire::Field(ar, FilePath); ar & FrameID;)
};

class SoftwareTriggerCommandParams : public BoostSerializable
{
public:
    TAV_WIRE_INFO(SoftwareTriggerCommandParams, 2)
    bool WaitForAccept = false;
    bool WaitForGrabbingEnd = false;
    std::string CustomMessage;
    // Version 0 carries WaitForAccept only, 1 adds WaitForGrabbingEnd, 2 adds CustomMessage; with
    // no fallbacks, a fresh record reading an older body keeps false and an empty message.
    TAV_FORM_S(ar & WaitForAccept; wire::Gated(ar, v, 1, WaitForGrabbingEnd);
               wire::Gated(ar, v, 2, CustomMessage);)
};

class GetCalibrationCommandParams : public BoostSerializable
{
public:
    TAV_WIRE_INFO(GetCalibrationCommandParams, 0)
    std::vector<IntensityImageInternal> Frames;
    std::vector<IntensityImageInternal> Images;
    double FocalLength = 0.0;
    double PixelSize = 0.0;
    std::string MarkersPositions;
    AdditionalCameraCalibrationInternal Calibration;
    // Both image lists are read element by element as records, then the two numbers, the marker
    // positions as bounded text and the calibration record last.
    TAV_FORM_S(wire::Field(ar, Frames); wire::Field(ar, Images); ar & FocalLength; ar & PixelSize;
               wire::Field(ar, MarkersPositions);
               ar & Calibration;)
};

class InitializeDepthMapAlignerCommandParams : public BoostSerializable
{
public:
    TAV_WIRE_INFO(InitializeDepthMapAlignerCommandParams, 0)
    AdditionalCameraCalibrationInternal Calibration;
    // Only the calibration record after the base part.
    TAV_FORM_S(ar & Calibration;)
};

class GetAlignedDepthMapCommandParams : public BoostSerializable
{
public:
    TAV_WIRE_INFO(GetAlignedDepthMapCommandParams, 0)
    IntensityImageInternal DepthMap;
    // One intensity image record after the base part.
    TAV_FORM_S(ar & DepthMap;)
};

} // namespace tav::api

namespace tav::Interprocess {

template <class Archive>
void BoostSerializable::BoostSerializableInfo::serialize(Archive& ar, unsigned int /*version*/)
{
    // The type name through the bounded text path, then the version.
    tav::api::wire::Field(ar, TypeName);
    ar & Version;
}

template <class Archive> void BoostSerializableInfos::serialize(Archive& ar, unsigned int version)
{
    // Base part, then the list of infos through the bounded list reader; the body ignores its
    // version, and on reading SerializationVersion takes the stored one.
    tav::api::wire::FormS(ar, *this, version, [&](unsigned int) { tav::api::wire::Field(ar, Infos); });
}

} // namespace tav::Interprocess

// Boost writes these versions with each class's information and passes them back as the stored
// version when reading; every other record here stays at version 0.
BOOST_CLASS_VERSION(tav::api::QurenCapturingSettingsInternal, 5)
BOOST_CLASS_VERSION(tav::api::QurenProcessingSettingsInternal, 4)
BOOST_CLASS_VERSION(tav::api::QurenCoordinateTransformationInternal, 1)
BOOST_CLASS_VERSION(tav::api::QurenCoordinatesMarkersSettingsInternal, 1)
BOOST_CLASS_VERSION(tav::api::QurenCoordinatesSettingsInternal, 1)
BOOST_CLASS_VERSION(tav::api::FrameOutputSettingsInternal, 1)
BOOST_CLASS_VERSION(tav::api::QurenDrevalithInternal, 2)
BOOST_CLASS_VERSION(tav::api::QurenDrevalithScannerModeInternal, 1)
BOOST_CLASS_VERSION(tav::api::SoftwareTriggerCommandParams, 2)
