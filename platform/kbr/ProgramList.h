#pragma once

#include <kbr/ShaderPipeline.h>
#include <kbr/kbr_export.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kbr {

// The folder that ProgramList::AddFromFile resolves stage paths against
// (process-wide; a '/' is put between it and the path when it lacks one).
// Nothing is ever written there.
KBR_EXPORT void SetShaderBuildDirectory(const std::string& directory);

// Linked programs by name, in registration order. Owns its GL programs and
// deletes them when cleared or destroyed; so it is movable but not copyable.
// Used on the thread whose context is current.
class KBR_EXPORT ProgramList
{
public:
    ProgramList();
    ~ProgramList();
    ProgramList(ProgramList&& other) noexcept;
    ProgramList& operator=(ProgramList&& other) noexcept;
    ProgramList(const ProgramList&) = delete;
    ProgramList& operator=(const ProgramList&) = delete;

    // True for every name added since creation or the last ClearAll.
    bool Exist(const std::string& name) const;

    // Builds the stages from files under the shader build directory. In every
    // stage each key of replacements is replaced by its value at every
    // occurrence (keys in map order, replaced text is not searched again).
    // A missing file or a stage that does not compile or link is logged with
    // ulog::Fail and nothing is registered, so a later call tries again. A name
    // added again gets the new program and keeps its place.
    void AddFromFile(const std::string& name, const ShaderPipeline& pipeline,
                     std::map<std::string, std::string> replacements);
    // The same with the stages' source texts in the pipeline.
    void AddFromSource(const std::string& name, const ShaderPipeline& pipeline,
                       std::map<std::string, std::string> replacements);

    // Makes the program current; a name not in the list makes no program
    // current. Binds an empty vertex array when none is bound, so that draws
    // without vertex attributes are legal in the core profile.
    void Use(const std::string& name) const;

    // Each name once, in registration order.
    std::vector<std::string> GetAllProgramNames() const;

    // Deletes every program.
    void ClearAll();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kbr
