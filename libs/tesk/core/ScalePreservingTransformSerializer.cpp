/*
 * These types convert a ScalePreservingTransform to and from cereal's JSON form. The serializable
 * copies translation and rotation out of the transform, and To builds a transform from them again.
 * A single serialize serves both reading and writing, because it hands the archive small views
 * that bind glm components by reference to the names x, y, z and w. The serializer subclass only
 * passes the member name to utils::Serializer, and the template instance is compiled here.
 */
#include <tesk/core/ScalePreservingTransformSerializer.h>

#include <kitbase/Serializer.inl>

namespace tesk {

namespace {

// Views that give glm's components the member names of the file format.
struct Vec3Fields
{
    // Holding a reference lets a load write straight into the wrapped vector; a view must not
    // outlive the serialize call that creates it.
    glm::vec3& value;

    template <class Archive>
    void serialize(Archive& archive)
    {
        archive(cereal::make_nvp("x", value.x), cereal::make_nvp("y", value.y), cereal::make_nvp("z", value.z));
    }
};

struct QuatFields
{
    glm::quat& value;

    template <class Archive>
    void serialize(Archive& archive)
    {
        // w comes last, in stored order, which differs from the order glm's constructor takes.
        archive(cereal::make_nvp("x", value.x), cereal::make_nvp("y", value.y), cereal::make_nvp("z", value.z),
                cereal::make_nvp("w", value.w));
    }
};

} // namespace

ScalePreservingTransformSerializable::ScalePreservingTransformSerializable() = default;

ScalePreservingTransformSerializable::ScalePreservingTransformSerializable(const ScalePreservingTransform& transform)
    : translation(transform.translation), rotation(transform.rotation)
{
}

ScalePreservingTransformSerializable::ScalePreservingTransformSerializable(
    const ScalePreservingTransformSerializable& other) = default;
ScalePreservingTransformSerializable::ScalePreservingTransformSerializable(
    ScalePreservingTransformSerializable&& other) noexcept = default;
ScalePreservingTransformSerializable& ScalePreservingTransformSerializable::operator=(
    const ScalePreservingTransformSerializable& other) = default;
ScalePreservingTransformSerializable& ScalePreservingTransformSerializable::operator=(
    ScalePreservingTransformSerializable&& other) noexcept = default;
ScalePreservingTransformSerializable::~ScalePreservingTransformSerializable() = default;

ScalePreservingTransform ScalePreservingTransformSerializable::To() const
{
    // This is the converting constructor run the other way, field by field.
    ScalePreservingTransform transform;
    transform.translation = translation;
    transform.rotation = rotation;
    return transform;
}

template <class Archive>
void ScalePreservingTransformSerializable::serialize(Archive& archive)
{
    // The views are temporaries on the stack for each call, and the archive sees them as nested
    // objects under the two names.
    Vec3Fields translationFields{translation};
    QuatFields rotationFields{rotation};
    archive(cereal::make_nvp("translation", translationFields), cereal::make_nvp("rotation", rotationFields));
}

// "transformation" is the only state this class adds; the base uses it as the member name of the
// list.
ScalePreservingTransformSerializer::ScalePreservingTransformSerializer() : Serializer("transformation") {}
ScalePreservingTransformSerializer::ScalePreservingTransformSerializer(
    const ScalePreservingTransformSerializer& other) = default;
ScalePreservingTransformSerializer::ScalePreservingTransformSerializer(
    ScalePreservingTransformSerializer&& other) noexcept = default;
ScalePreservingTransformSerializer::~ScalePreservingTransformSerializer() = default;

} // namespace tesk

// Exported through the declaration in the header.
template class utils::Serializer<tesk::ScalePreservingTransform, tesk::ScalePreservingTransformSerializable>;
