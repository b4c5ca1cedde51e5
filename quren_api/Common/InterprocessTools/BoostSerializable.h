#pragma once

// The base of the versioned wire records and the per-thread write-version
// registry. Internal to the library and its tests: the records name Boost
// serialisation types and never reach the exported surface.

#include <boost/serialization/access.hpp>
#include <boost/serialization/version.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tav::Interprocess {

class BoostSerializable
{
public:
    // What a record says of itself: its class name without namespace and its
    // class version, the key and value of the write-version registry.
    struct BoostSerializableInfo
    {
        std::string TypeName;
        std::int32_t Version = -1;

        // With the records (InterprocessRecords.h), which read texts in pieces.
        template <class Archive> void serialize(Archive& ar, unsigned int version);
    };

    // Lets a thread write records at the versions a peer understands: one
    // table per thread, so concurrent writers for different peers never see
    // each other's choices.
    class VersionManager
    {
    public:
        using Table = std::unordered_map<std::string, std::uint32_t>;

        // The version the calling thread's table holds for the record's type
        // name; -1 when the thread has no table or the name is absent.
        std::int32_t GetVersion(const BoostSerializable& record);

        std::mutex Mutex;
        // Keyed by the operating system's thread identifier.
        std::unordered_map<std::uint32_t, std::shared_ptr<Table>> Tables;
    };

    // The process-wide manager, made on first call and never destroyed, so
    // records written during static destruction still find it.
    static VersionManager* GetWriteSerializeVersionManager();

    BoostSerializable() = default;
    BoostSerializable(const BoostSerializable&) = default;
    BoostSerializable& operator=(const BoostSerializable&) = default;
    virtual ~BoostSerializable() = default;

    virtual BoostSerializableInfo GetSerializableInfo() const = 0;

    // The class version found when the record was last read (the all-ones
    // value until then).
    std::uint32_t SerializationVersion = 0xFFFFFFFFu;

    // The base carries no data of its own, but the archive still frames it
    // as a nested object, which peers expect.
    template <class Archive> void serialize(Archive& /*ar*/, unsigned int /*version*/) {}
};

// A form S writer's body version: the registry's answer for this thread when
// it has one, the class version otherwise.
template <class Record> unsigned int WriteBodyVersion(const Record& record)
{
    const std::int32_t chosen = BoostSerializable::GetWriteSerializeVersionManager()->GetVersion(record);
    return chosen >= 0 ? static_cast<unsigned int>(chosen)
                       : static_cast<unsigned int>(boost::serialization::version<Record>::value);
}

// A collection of type information, as a peer would announce its versions.
class BoostSerializableInfos : public BoostSerializable
{
public:
    BoostSerializableInfo GetSerializableInfo() const override { return {"BoostSerializableInfos", 0}; }

    std::vector<BoostSerializableInfo> Infos;

    template <class Archive> void serialize(Archive& ar, unsigned int version);
};

} // namespace tav::Interprocess
