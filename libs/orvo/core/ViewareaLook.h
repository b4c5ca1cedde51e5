#pragma once

#include <orvo/core/Exportable.h>
#include <orvo/orvo_export.h>

#include <glm/vec4.hpp>

namespace orvo {

// The look of one view area. Position and size are composite: relative part
// (fraction of the window) and pixel part, for x then y.
struct ORVO_EXPORT ViewareaLook : public Exportable
{
    // x relative, x pixels, y relative, y pixels
    glm::vec4 position = glm::vec4(0.0f, 0.0f, 0.0f, 0.0f);
    // width relative, width pixels, height relative, height pixels
    glm::vec4 size = glm::vec4(1.0f, 0.0f, 1.0f, 0.0f);

    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) override;
};

} // namespace orvo
