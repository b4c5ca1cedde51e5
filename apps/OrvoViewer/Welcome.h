#pragma once

#include <orvo/core/Gadget.h>
#include <orvo/core/Resource.h>

#include <memory>

// Greets the user of a fresh installation: registered by the viewer when no
// view-area settings were saved yet; the look document lists it as a permanent
// unit of the first view area.
class WelcomeResource : public orvo::Resource
{
public:
    WelcomeResource();
    std::shared_ptr<orvo::Gadget> CreateGadget() override;
};

// Two centred lines until the first mouse button press or release in its view
// area; the event itself passes on untouched. Saves no state.
class WelcomeGadget : public orvo::Gadget
{
public:
    explicit WelcomeGadget(const orvo::Resource* resource);

    orvo::EventStatus MouseButtonPressed(orvo::MouseButton button, const orvo::ModKeys& mods,
                                         orvo::EventStatus status) override;
    orvo::EventStatus MouseButtonReleased(orvo::MouseButton button, const orvo::ModKeys& mods,
                                          orvo::EventStatus status) override;
    void RenderTexts(orvo::draw::TextRenderer& textRenderer) override;

    // Only goes from true to false; a gadget made anew starts visible.
    bool visible = true;
};
