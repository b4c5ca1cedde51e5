#pragma once

#include <tesk/core/ScalePreservingTransform.h>
#include <tesk/tesk_export.h>

#include <kitbase/Serializer.h>

namespace tesk {

// The form of a ScalePreservingTransform that the JSON archives read and write:
// {"translation": {"x", "y", "z"}, "rotation": {"x", "y", "z", "w"}}, each
// number the float widened to double.
class TESK_EXPORT ScalePreservingTransformSerializable
{
public:
    ScalePreservingTransformSerializable();
    ScalePreservingTransformSerializable(const ScalePreservingTransform& transform);
    ScalePreservingTransformSerializable(const ScalePreservingTransformSerializable& other);
    ScalePreservingTransformSerializable(ScalePreservingTransformSerializable&& other) noexcept;
    ScalePreservingTransformSerializable& operator=(const ScalePreservingTransformSerializable& other);
    ScalePreservingTransformSerializable& operator=(ScalePreservingTransformSerializable&& other) noexcept;
    ~ScalePreservingTransformSerializable();

    ScalePreservingTransform To() const;

    // Defined for cereal's JSON archives only, in the library.
    template <class Archive>
    void serialize(Archive& archive);

    glm::vec3 translation{0.0f, 0.0f, 0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace tesk

// The instance is compiled once, in tesk.
extern template class TESK_EXPORT
    utils::Serializer<tesk::ScalePreservingTransform, tesk::ScalePreservingTransformSerializable>;

namespace tesk {

// Lists of transforms under the member name "transformation". Holds only that
// name; see utils::Serializer for the file and string forms.
class TESK_EXPORT ScalePreservingTransformSerializer
    : public utils::Serializer<ScalePreservingTransform, ScalePreservingTransformSerializable>
{
public:
    ScalePreservingTransformSerializer();
    ScalePreservingTransformSerializer(const ScalePreservingTransformSerializer& other);
    ScalePreservingTransformSerializer(ScalePreservingTransformSerializer&& other) noexcept;
    ~ScalePreservingTransformSerializer();
};

} // namespace tesk
