/*
 * Keeps the registered resources in a vector searched linearly by name and type, and tells the
 * engine of each addition, replacement and removal by passing a pointer to the identifier.
 * RegisterBuiltins adds the camera animator and the debugger and stores their looks under keys 0
 * and 1, which GetBuiltinLook and GetBuiltinId read; before it runs those lookups throw. Removal
 * announces each resource while it is still in the vector, so subscribers can still look it up.
 * Three free file helpers sit alongside.
 */
#include <orvo/core/ResourceRegistry.h>

#include <orvo/core/Debugger.h>
#include <orvo/core/Engine.h>
#include <orvo/modules/CameraAnimResource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvo {

void ResourceRegistry::Add(const std::shared_ptr<Resource>& resource)
{
    for (std::shared_ptr<Resource>& slot : m_resources) {
        // A match keeps the old slot's position in the order; only the pointer in it changes.
        if (slot->id == resource->id) {
            slot.reset();
            slot = resource;
            // The pointer handed out is to the id inside the newly stored object, which lives as
            // long as the slot holds it.
            Engine::Instance().Notify(RESOURCE_CHANGED, &slot->id);
            return;
        }
    }
    m_resources.push_back(resource);
    // A new resource goes to the end, and the announced id is the one of the element just
    // appended.
    Engine::Instance().Notify(RESOURCE_ADDED, &m_resources.back()->id);
}

std::shared_ptr<Resource> ResourceRegistry::Get(const ResourceId& id) const
{
    for (const std::shared_ptr<Resource>& resource : m_resources)
        if (resource->id.name == id.name && resource->id.type == id.type)
            return resource;
    return {};
}

uint64_t ResourceRegistry::IndexOf(const ResourceId& id) const
{
    for (size_t i = 0; i < m_resources.size(); ++i)
        if (m_resources[i]->id.name == id.name && m_resources[i]->id.type == id.type)
            return i;
    // An absent id gives the size: with three resources registered, 3.
    return m_resources.size();
}

std::vector<ResourceId> ResourceRegistry::GetIds() const
{
    std::vector<ResourceId> ids;
    ids.reserve(m_resources.size());
    for (const std::shared_ptr<Resource>& resource : m_resources)
        ids.push_back(resource->id);
    return ids;
}

ResourceId ResourceRegistry::GetBuiltinId(uint8_t index) const
{
    return GetBuiltinLook(index).id;
}

const ResourceLook& ResourceRegistry::GetBuiltinLook(uint8_t index) const
{
    // at throws std::out_of_range for a key never inserted, which is every index before
    // RegisterBuiltins has run.
    return m_builtinLooks.at(index);
}

void ResourceRegistry::RegisterBuiltins()
{
    const auto animator = std::make_shared<modules::CameraAnimResource>("Camera Animator");
    Add(animator);
    // operator[] creates the look with its defaults; only the fields set below differ from them.
    ResourceLook& animatorLook = m_builtinLooks[0];
    animatorLook.id = animator->id;
    animatorLook.selectEnabled = false;

    const auto debugger = std::make_shared<Debugger>("Debugger");
    Add(debugger);
    ResourceLook& debuggerLook = m_builtinLooks[1];
    debuggerLook.id = debugger->id;
    debuggerLook.guiEnabled = false;
    debuggerLook.selectEnabled = false;
    debuggerLook.selectMode = SelectMode::Permanent;
}

void ResourceRegistry::RemoveAll()
{
    // A subscriber may look resources up while it is told, so the list stays
    // whole until every removal has been announced; copies keep the ids alive
    // should a subscriber add or remove resources meanwhile.
    const std::vector<std::shared_ptr<Resource>> resources = m_resources;
    for (const std::shared_ptr<Resource>& resource : resources)
        Engine::Instance().Notify(RESOURCE_REMOVED, &resource->id);
    // Subscribers that added resources while being told lose them here as well, since the whole
    // vector is cleared.
    m_resources.clear();
}

void ResourceRegistry::RemoveWithPrefix(std::string prefix)
{
    std::vector<ResourceId> matching;
    for (const std::shared_ptr<Resource>& resource : m_resources)
        if (resource->id.name.compare(0, prefix.size(), prefix) == 0 && resource->id.name.size() >= prefix.size())
            matching.push_back(resource->id);

    // Ids are gathered first so that the vector may change while they are processed; an id already
    // gone when its turn comes is skipped without being announced.
    for (const ResourceId& id : matching) {
        auto found = std::find_if(m_resources.begin(), m_resources.end(),
                                  [&id](const std::shared_ptr<Resource>& r) { return r->id == id; });
        if (found == m_resources.end())
            continue;
        Engine::Instance().Notify(RESOURCE_REMOVED, &id);
        // Looked up again: a subscriber may have changed the list.
        found = std::find_if(m_resources.begin(), m_resources.end(),
                             [&id](const std::shared_ptr<Resource>& r) { return r->id == id; });
        if (found != m_resources.end())
            m_resources.erase(found);
    }
}

std::string GetFileStem(const std::string& path)
{
    // "a/b/file.tar.gz" gives "file": the stem runs from after the last separator to the first dot
    // after it, and a last part without a dot is returned whole.
    const size_t separator = path.find_last_of("/\\");
    const size_t start = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = path.find('.', start);
    return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

std::string ReadTextFile(const std::string& path)
{
    // Binary mode keeps the bytes as stored; the text is then cut at the first zero byte, so a
    // file holding "ab", a zero byte and "cd" yields "ab".
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

bool FileExists(const std::string& path)
{
    // The error_code overloads turn filesystem failures into false instead of exceptions.
    std::error_code error;
    return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

} // namespace orvo
