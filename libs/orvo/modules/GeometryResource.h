#pragma once

#include <orvo/core/Gadget.h>
#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <orvo_draw/PrimitiveDatabase.h>

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace orvo::draw {
class GeometryRenderer;
struct GeometryStyle;
} // namespace orvo::draw

namespace orvo::gui {
class Droplist;
}

namespace orvo::modules {

// One built-in geometry of the renderers (cube, spheres, octahedron, camera
// symbol, axis planes), drawn by one renderer shared by the gadgets of every
// view area. Made by the application with std::make_shared and registered
// with orvo::AddResource. Engine thread only.
class ORVO_EXPORT GeometryResource : public Resource
{
public:
    explicit GeometryResource(const std::string& name, draw::GeometryName geometry = draw::GeometryName::Cube);
    // A copy shares the renderer.
    GeometryResource(const GeometryResource& other);
    GeometryResource(GeometryResource&& other) noexcept;
    ~GeometryResource() override;

    draw::GeometryName GetGeometry() const;
    // A new renderer of that geometry; every view area then rebuilds its
    // gadget, which reads its state file again. Gadgets that still exist keep
    // the old renderer until they are replaced.
    void SetGeometry(draw::GeometryName geometry);

    std::shared_ptr<draw::GeometryRenderer> renderer;
    draw::GeometryName geometry;

private:
    std::shared_ptr<Gadget> CreateGadget() override;
};

// The surface controls of anything a GeometryRenderer draws with a
// GeometryStyle: render mode, normals, point size, wires, material, matcap,
// culling, colour source and displayed normals, as rows of the side panel
// and as the state file "GeometryResourceState<area>.bin". Derived gadgets
// reuse the rows through the protected builders. One per view area; engine
// thread only.
class ORVO_EXPORT GeometryGadget : public Gadget
{
public:
    GeometryGadget(const Resource* resource, const std::shared_ptr<draw::GeometryRenderer>& renderer);
    // Shares style with whoever passed it in.
    GeometryGadget(const Resource* resource, const std::shared_ptr<draw::GeometryRenderer>& renderer,
                   const std::shared_ptr<draw::GeometryStyle>& style);
    // A copy shares renderer and style and has no panel.
    GeometryGadget(const GeometryGadget& other);
    GeometryGadget(GeometryGadget&& other);
    ~GeometryGadget() override;

    // Reads the state before the gadget counts as initialised, so the first
    // frame already draws the stored settings, then adds the renderer at layer 0.
    void Initialize() override;
    void GenerateGui(GuiGenerator& generator) override;

    std::shared_ptr<draw::GeometryRenderer> renderer;
    // The stored choice of matcap; the panel selects the item of this value.
    int matcapIndex = 5;
    // Not owned: made by the panel's generator, null before the panel exists.
    gui::Droplist* matcapDroplist = nullptr;

protected:
    void AddGuiRenderMode(GuiGenerator& generator);
    void AddGuiMaterialOptions(GuiGenerator& generator);
    void AddGuiCullBackFacning(GuiGenerator& generator);
    void AddGuiColorSource(GuiGenerator& generator);
    void AddGuiDisplayNormals(GuiGenerator& generator);
    void AddGuiWireParameters(GuiGenerator& generator);
    const std::shared_ptr<draw::GeometryStyle>& GetStyle() const;

    // u32 0, the style's record, u32 1, i32 matcap index; nothing range-checked.
    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) const override;

private:
    void AddGuiMatcapSelector(GuiGenerator& generator);
    void LoadMatcapSampler();
    bool ShowsFaces() const;

    std::shared_ptr<draw::GeometryStyle> m_style;
    // The selected item's value, once a panel has been built. Kept here so
    // that writing the state never reads a drop list whose panel may already
    // be gone (another view area's change saves this gadget too).
    bool m_hasSelection = false;
    int m_selectedMatcap = -1;
};

} // namespace orvo::modules
