/*
 * Builds the resource inspector's folder tree from '/'-separated resource names. Insert walks or
 * creates one node per component and stores the id at the end. Remove clears the id and prunes
 * empty nodes upward, and Find walks without creating anything. Nodes point to their parents,
 * which the node-based child maps keep valid, and paths are rebuilt from those pointers. Freshness
 * marks inserted branches until ClearFresh resets the whole tree.
 */
#include <orvo/gui/detail/ResourceFolderTree.h>

#include <orvo/gui/TextParsing.h>

namespace orvo::detail {

namespace {

std::vector<std::string> PathOf(const std::string& name)
{
    return SplitString(name, "/");
}

void ClearFreshBelow(InspectorNode& node)
{
    node.fresh = false;
    for (auto& entry : node.children)
        ClearFreshBelow(entry.second);
}

void SearchBelow(InspectorNode& node, const std::string& query, std::vector<InspectorNode*>& hits)
{
    for (auto& entry : node.children) {
        InspectorNode& child = entry.second;
        // Search lower-cases the query once, while each child's name is lower-cased at every test.
        if (ToLowerAscii(child.name).find(query) != std::string::npos)
            hits.push_back(&child);
        SearchBelow(child, query, hits);
    }
}

} // namespace

std::string InspectorNode::GetParentPath() const
{
    std::string path;
    // Stops before the root, whose name is in no path. Example: node c under a/b gives "a/b/".
    for (const InspectorNode* node = parent; node && node->parent; node = node->parent)
        path.insert(0, node->name + "/");
    return path;
}

std::string InspectorNode::GetFullPath() const
{
    return GetParentPath() + name;
}

ResourceFolderTree::ResourceFolderTree()
{
    m_root.fresh = true;
}

void ResourceFolderTree::Insert(const ResourceId& id)
{
    InspectorNode* node = &m_root;
    for (const std::string& component : PathOf(id.name)) {
        auto found = node->children.find(component);
        if (found == node->children.end()) {
            // The new node is filled only after emplace, when its address in the map is final.
            found = node->children.emplace(component, InspectorNode{}).first;
            found->second.parent = node;
            found->second.name = component;
            found->second.fresh = true;
        }
        node = &found->second;
    }
    node->id = id;
    // Marks the reached node and every ancestor up to and including the root.
    for (; node; node = node->parent)
        node->fresh = true;
}

bool ResourceFolderTree::Remove(const ResourceId& id)
{
    InspectorNode* node = Find(id.name);
    // The node must hold this very id. A different type, or a later insert under the same name,
    // makes this return false and change nothing.
    if (!node || node->id != id)
        return false;
    node->id = ResourceId();
    // Walk back up erasing nodes that now stand for nothing; a folder that
    // still holds another resource's id, or other children, stays.
    while (node->parent && node->children.empty() && node->id.name.empty() && node->id.type.empty()) {
        InspectorNode* parent = node->parent;
        const std::string key = node->name;
        // key is copied first because erasing destroys node together with its name.
        parent->children.erase(key);
        node = parent;
    }
    return true;
}

std::vector<InspectorNode*> ResourceFolderTree::Search(const std::string& query)
{
    std::vector<InspectorNode*> hits;
    SearchBelow(m_root, ToLowerAscii(query), hits);
    return hits;
}

InspectorNode* ResourceFolderTree::Find(const std::string& name)
{
    InspectorNode* node = &m_root;
    for (const std::string& component : PathOf(name)) {
        auto found = node->children.find(component);
        if (found == node->children.end())
            return nullptr;
        node = &found->second;
    }
    return node;
}

void ResourceFolderTree::ClearFresh()
{
    ClearFreshBelow(m_root);
}

std::string ToLowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace orvo::detail
