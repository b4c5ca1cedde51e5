#pragma once

#include <kbr/kbr_export.h>

#include <string>

namespace kbr {

class ProgramList;

// The stages of one program: for ProgramList::AddFromFile each is a file path
// relative to the shader build directory, for AddFromSource the source text.
// A stage never set is absent from the program. A plain value.
class KBR_EXPORT ShaderPipeline
{
public:
    void SetVert(const std::string& stage);
    void SetGeom(const std::string& stage);
    void SetFrag(const std::string& stage);

private:
    friend class ProgramList;
    std::string m_vert;
    std::string m_geom;
    std::string m_frag;
};

} // namespace kbr
