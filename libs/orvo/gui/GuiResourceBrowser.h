#pragma once

#include <orvo/core/ResourceId.h>
#include <orvo/gui/GuiPanel.h>
#include <orvo/orvo_export.h>

#include <functional>
#include <memory>

namespace orvo {

// The sidebar's list of every registered resource: a folder tree built from
// the resource names, browsed, searched and picked. Engine notifications only
// mark it dirty; the frame loop rebuilds it at most once per frame. Owned by
// its sidebar; frame-loop thread only.
class ORVO_EXPORT GuiResourceInspector : public GuiPanel
{
public:
    GuiResourceInspector();
    ~GuiResourceInspector() override;

    // Empties and refills the list from the tree.
    void Rebuild();
    bool IsDirty() const;
    // The frame loop's, after Rebuild.
    void ClearDirty();

    // Selects the items showing the id's name without calling back.
    void SetSelected(const ResourceId& id);
    // Clears the list's selection unless another resource's item is selected.
    void SyncSelection(const ResourceId& id);

    // Notification handlers: the argument points to a ResourceId.
    void AddResourceId(const void* argument);
    void RemoveResourceId(const void* argument);
    // Removes the id and ignores it from now on.
    void ExcludeResourceId(const ResourceId& id);

    // Called with the picked resource's id; empty until the sidebar sets it.
    std::function<void(const ResourceId&)> selectionCallback;

private:
    struct InspectorState;
    std::unique_ptr<InspectorState> m_state;
};

} // namespace orvo
