/*
 * Registers shader programs in a kbr program list by name, building a pipeline from stage files or
 * from source texts. A name already in the list is left alone, so repeated registration does
 * nothing. Both functions log and refuse a null list. Success means the list holds the name after
 * the add.
 */
#include <orvo_draw/detail/ShaderPrograms.h>

#include <kbr/ProgramList.h>
#include <kbr/ShaderPipeline.h>

#include <kitbase/Log.h>

namespace orvo::draw::programs {

bool RegisterProgram(kbr::ProgramList* list, const std::string& name, const ProgramFiles& files,
                     const Replacements& replacements)
{
    if (!list)
    {
        ulog::Fail("No program list to register \"" + name + "\" in.", "orvo::draw::programs::RegisterProgram");
        return false;
    }
    // The first registration under a name stays until the list is cleared.
    if (list->Exist(name))
        return false;
    kbr::ShaderPipeline pipeline;
    pipeline.SetVert(files.vertex);
    // A null or empty geometry name means no geometry stage; the file tables give "" for programs
    // without one.
    if (files.geometry != nullptr && files.geometry[0] != '\0')
        pipeline.SetGeom(files.geometry);
    pipeline.SetFrag(files.fragment);
    list->AddFromFile(name, pipeline, replacements);
    // The earlier Exist check showed the name was absent, so this tells whether the add actually
    // registered it.
    return list->Exist(name);
}

bool RegisterProgramFromSource(kbr::ProgramList* list, const std::string& name, const std::string& vertexSource,
                               const std::string& fragmentSource, const Replacements& replacements)
{
    if (!list)
    {
        ulog::Fail("No program list to register \"" + name + "\" in.",
                   "orvo::draw::programs::RegisterProgramFromSource");
        return false;
    }
    if (list->Exist(name))
        return false;
    kbr::ShaderPipeline pipeline;
    // The source variant takes only vertex and fragment stages, never a geometry stage.
    pipeline.SetVert(vertexSource);
    pipeline.SetFrag(fragmentSource);
    list->AddFromSource(name, pipeline, replacements);
    return list->Exist(name);
}

} // namespace orvo::draw::programs
