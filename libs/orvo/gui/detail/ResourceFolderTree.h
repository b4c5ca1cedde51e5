#pragma once

#include <orvo/core/ResourceId.h>
#include <orvo/orvo_export.h>

#include <map>
#include <string>
#include <vector>

namespace orvo::detail {

// One node of the resource inspector's folder tree: a path component, the
// resource whose name ends here (empty for a folder only) and its children
// in ascending byte order of their components. Children are held by value in
// a node-based map, so node addresses stay valid until the node is erased.
struct ORVO_EXPORT InspectorNode
{
    ResourceId id;
    std::map<std::string, InspectorNode> children;
    InspectorNode* parent = nullptr;
    std::string name;
    // Set when this node or one below it was inserted since the last ClearFresh.
    bool fresh = true;

    // A node with children is shown as a folder whatever id it holds.
    bool IsFolder() const { return !children.empty(); }
    // Ancestors below the root, outermost first, each followed by '/'.
    std::string GetParentPath() const;
    std::string GetFullPath() const;
};

// The resource inspector's folder tree, built from resource names alone: a
// name is split at every '/' into its non-empty components, so 'a//b/' and
// 'a/b' reach the same node and a name without components reaches the root.
// Not copyable: nodes point to their parents. GUI thread only.
class ORVO_EXPORT ResourceFolderTree
{
public:
    ResourceFolderTree();
    ResourceFolderTree(const ResourceFolderTree&) = delete;
    ResourceFolderTree& operator=(const ResourceFolderTree&) = delete;

    // The node reached by the id's name takes the id (the last insert wins on
    // a shared name); it and its ancestors become fresh.
    void Insert(const ResourceId& id);
    // Takes the id out of the node its name reaches when that node holds it
    // (name and type). A node is erased only when it has neither children nor
    // an id, so another resource's id on a folder above stays listed. True
    // when the id was held.
    bool Remove(const ResourceId& id);

    // Nodes whose own name contains the query, ASCII letters compared without
    // case (whatever the process locale), in pre-order with children in key
    // order. The root is never a hit.
    std::vector<InspectorNode*> Search(const std::string& query);
    // The node a name reaches; null when the tree has none.
    InspectorNode* Find(const std::string& name);
    void ClearFresh();

    InspectorNode& GetRoot() { return m_root; }
    const InspectorNode& GetRoot() const { return m_root; }

private:
    InspectorNode m_root;
};

// ASCII letters lower-cased byte by byte; other bytes (UTF-8 included) kept.
ORVO_EXPORT std::string ToLowerAscii(std::string text);

} // namespace orvo::detail
