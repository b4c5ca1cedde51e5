// Registers every wire record with the serialisation library while the
// library loads: its type information, its serialisers for the binary
// archives and its relation to the base record. No export key is registered,
// so records are known by run-time type only. No pointer serialiser is made
// either: that would switch every record to tracked objects (the library's
// selective tracking) and add an object id to each record's bytes.

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/detail/iserializer.hpp>
#include <boost/archive/detail/oserializer.hpp>
#include <boost/serialization/singleton.hpp>
#include <boost/serialization/void_cast.hpp>
#include <quren_api/Common/InterprocessTools/FrameTransferRecords.h>
#include <quren_api/Common/InterprocessTools/WireRecordTypes.h>

namespace {

using boost::archive::binary_iarchive;
using boost::archive::binary_oarchive;
using boost::serialization::singleton;

template <class T> void RegisterValue()
{
    singleton<boost::archive::detail::oserializer<binary_oarchive, T>>::get_const_instance();
    singleton<boost::archive::detail::iserializer<binary_iarchive, T>>::get_const_instance();
}

template <class Record> void RegisterRecord()
{
    RegisterValue<Record>();
    boost::serialization::void_cast_register<Record, tav::Interprocess::BoostSerializable>();
}

template <class... Records> void RegisterRecords(tav::api::wire::TypeList<Records...>)
{
    (RegisterRecord<Records>(), ...);
}

struct WireRecordRegistration
{
    WireRecordRegistration()
    {
        RegisterRecords(tav::api::wire::AllRecords{});
        RegisterValue<tav::Interprocess::BoostSerializable>();
        RegisterValue<tav::Interprocess::BoostSerializable::BoostSerializableInfo>();
        RegisterValue<tav::api::Point3<float>>();
        RegisterValue<tav::api::Point3<double>>();
        RegisterValue<tav::api::Scalar<double>>();
        RegisterValue<tav::api::Plane<double>>();
        RegisterValue<tav::api::AxisVolume<double>>();
        RegisterValue<tav::api::QurenSize_<int>>();
        RegisterValue<tav::api::ProjectionGeometry_64f>();
        RegisterValue<tav::api::Mat2D<tav::api::Point3<float>>>();
        RegisterValue<tav::api::Mat2D<tav::api::Scalar<double>>>();
    }
};

const WireRecordRegistration registration;

} // namespace
