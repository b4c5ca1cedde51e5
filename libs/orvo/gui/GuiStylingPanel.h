#pragma once

#include <orvo/core/ResourceId.h>
#include <orvo/gui/GuiGenerator.h>
#include <orvo/gui/GuiPanel.h>
#include <orvo/orvo_export.h>

#include <memory>

namespace orvo {

// The side panel of one resource's gadget: titled with the resource's name,
// its client an array panel filled by a generator bound to the resource's id,
// so that, once the sidebar switches the generator's automatic test on, every
// change announces engine notification kind 4 and the gadget saves its state.
// Owned by its sidebar; GUI thread only.
class ORVO_EXPORT GuiStylingPanel : public GuiPanel
{
public:
    explicit GuiStylingPanel(const ResourceId& id);
    // The generator goes first, then the windows with the base.
    ~GuiStylingPanel() override;

    const ResourceId& GetResource() const { return m_resource; }
    // The sidebar hands it to the gadget and suspends and resumes its layout.
    GuiGenerator& GetGenerator() const { return *m_generator; }

private:
    ResourceId m_resource;
    std::unique_ptr<GuiGenerator> m_generator;
};

} // namespace orvo
