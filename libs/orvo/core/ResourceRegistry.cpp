#include <orvo/core/ResourceRegistry.h>

#include <orvo/core/Engine.h>

#include <algorithm>

namespace orvo {

void ResourceRegistry::Add(const std::shared_ptr<Resource>& resource)
{
    for (std::shared_ptr<Resource>& slot : m_resources) {
        if (slot->id == resource->id) {
            slot.reset();
            slot = resource;
            Engine::Instance().Notify(RESOURCE_CHANGED, &slot->id);
            return;
        }
    }
    m_resources.push_back(resource);
    Engine::Instance().Notify(RESOURCE_ADDED, &m_resources.back()->id);
}

std::shared_ptr<Resource> ResourceRegistry::Get(const ResourceId& id) const
{
    for (const std::shared_ptr<Resource>& resource : m_resources)
        if (resource->id.name == id.name && resource->id.type == id.type)
            return resource;
    return {};
}

void ResourceRegistry::RemoveAll()
{
    // A subscriber may look resources up while it is told, so the list stays
    // whole until every removal has been announced; copies keep the ids alive
    // should a subscriber add or remove resources meanwhile.
    const std::vector<std::shared_ptr<Resource>> resources = m_resources;
    for (const std::shared_ptr<Resource>& resource : resources)
        Engine::Instance().Notify(RESOURCE_REMOVED, &resource->id);
    m_resources.clear();
}

void ResourceRegistry::RemoveWithPrefix(std::string prefix)
{
    std::vector<ResourceId> matching;
    for (const std::shared_ptr<Resource>& resource : m_resources)
        if (resource->id.name.compare(0, prefix.size(), prefix) == 0 && resource->id.name.size() >= prefix.size())
            matching.push_back(resource->id);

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

} // namespace orvo
