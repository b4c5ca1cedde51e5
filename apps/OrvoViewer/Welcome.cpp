/*
 * Draws a two-line greeting at the centre of its view area, sized from the projection each frame.
 * A mouse press or release clears the visible flag, and RenderTexts then draws nothing.
 */
#include <OrvoViewer/Welcome.h>

#include <orvo/core/ResourceId.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>

#include <tesk/core/Color.h>

#include <glm/vec2.hpp>

WelcomeResource::WelcomeResource() : orvo::Resource(orvo::ResourceId("Welcome", "WelcomeResource")) {}

std::shared_ptr<orvo::Gadget> WelcomeResource::CreateGadget()
{
    // Each call makes a new gadget, which starts visible, so the greeting appears again in it.
    return std::make_shared<WelcomeGadget>(this);
}

WelcomeGadget::WelcomeGadget(const orvo::Resource* resource) : orvo::Gadget(resource) {}

orvo::EventStatus WelcomeGadget::MouseButtonPressed(orvo::MouseButton, const orvo::ModKeys&, orvo::EventStatus status)
{
    visible = false;
    return status;
}

orvo::EventStatus WelcomeGadget::MouseButtonReleased(orvo::MouseButton, const orvo::ModKeys&, orvo::EventStatus status)
{
    visible = false;
    return status;
}

void WelcomeGadget::RenderTexts(orvo::draw::TextRenderer& textRenderer)
{
    if (!visible)
        return;
    static const tesk::Color3f colour(tesk::Color3b(252, 223, 78));
    textRenderer.SetAlignment(orvo::draw::TextAlignment::CenterMiddle);
    textRenderer.SetColor(tesk::Color4b(colour));
    const orvo::draw::ProjectionParams params = GetProjectionParams();
    const float w = params.width;
    const float h = params.height;
    // In an 800 by 600 view the lines are centred at (400, 300) and (400, 315); the halves are
    // truncated to whole pixels.
    textRenderer.Print(glm::ivec2(static_cast<int>(w * 0.5f), static_cast<int>(h * 0.5f)), "Welcome to Orvo Viewer!");
    textRenderer.Print(glm::ivec2(static_cast<int>(w * 0.5f), static_cast<int>(h * 0.5f + 15.0f)),
                       "Drag and drop a file to view it!");
}
