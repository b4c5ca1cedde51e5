/*
 * Shows resource ids as a browsable folder tree inside a side panel that cannot be removed. A
 * clone of the parsed layout becomes the client window, with home and up buttons, a search box
 * with a clear button, a location label and an item list. Engine events 0 and 1 insert ids into
 * the tree and event 2 removes them. These handlers, the buttons and the search box only change
 * the state and set the dirty flag, which IsDirty reports. Rebuild refills the list from the
 * current folder or from a search, and ClearDirty resets the flag.
 */
#include <orvo/gui/GuiResourceBrowser.h>

#include <orvo/core/Engine.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/gui/detail/ResourceFolderTree.h>

#include <ZELM/src/Text.h>

#include <CEGUI/CEGUI.h>

#include <set>
#include <string>
#include <vector>

namespace orvo {

namespace {

// Each area is fixed in pixels except the list, which fills the panel from 60 pixels down to 6
// above the bottom. The list's scroll bars stay on top with their step buttons hidden, and its
// content pane passes mouse input up.
const char* const kLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
  <Window type="DarkOrvo/Panel" name="root">
    <Property name="Area" value="{{0,0},{0,0},{1,0},{1,0}}"/>
    <Window type="DarkOrvo/PushButton" name="BtnHome">
      <Property name="Area" value="{{0,5},{0,8},{0,29},{0,32}}"/>
      <Property name="Glyph" value="Icons16px/home"/>
      <Property name="RenderBackground" value="false"/>
      <Property name="ZOrderingEnabled" value="false"/>
    </Window>
    <Window type="DarkOrvo/PushButton" name="BtnUp">
      <Property name="Area" value="{{0,35},{0,8},{0,59},{0,32}}"/>
      <Property name="Glyph" value="Icons16px/back"/>
      <Property name="RenderBackground" value="false"/>
      <Property name="ZOrderingEnabled" value="false"/>
    </Window>
    <Window type="DarkOrvo/Editbox" name="EditSearch">
      <Property name="Area" value="{{0,65},{0,8},{1,-5},{0,32}}"/>
      <Property name="ZOrderingEnabled" value="false"/>
      <Window type="DarkOrvo/PushButton" name="BtnSearchClear">
        <Property name="Area" value="{{1,-22},{0,0},{1,0},{1,0}}"/>
        <Property name="Glyph" value="Icons16px/close"/>
        <Property name="RenderBackground" value="false"/>
        <Property name="ZOrderingEnabled" value="false"/>
      </Window>
    </Window>
    <Window type="DarkOrvo/Label" name="LabLocation">
      <Property name="Area" value="{{0,7},{0,40},{1,-7},{0,55}}"/>
      <Property name="Text" value="/Location"/>
      <Property name="HorzFormatting" value="LeftAligned"/>
      <Property name="VertFormatting" value="BottomAligned"/>
    </Window>
    <Window type="DarkOrvo/ItemListbox" name="ListUnits">
      <Property name="Area" value="{{0,6},{0,60},{1,-6},{1,-6}}"/>
      <Property name="SortEnabled" value="true"/>
      <Property name="ZOrderingEnabled" value="false"/>
      <AutoWindow namePath="__auto_content_pane__">
        <Property name="MouseInputPropagationEnabled" value="true"/>
      </AutoWindow>
      <AutoWindow namePath="__auto_vscrollbar__">
        <Property name="AlwaysOnTop" value="true"/>
        <AutoWindow namePath="__auto_incbtn__">
          <Property name="Visible" value="false"/>
        </AutoWindow>
        <AutoWindow namePath="__auto_decbtn__">
          <Property name="Visible" value="false"/>
        </AutoWindow>
      </AutoWindow>
      <AutoWindow namePath="__auto_hscrollbar__">
        <Property name="AlwaysOnTop" value="true"/>
        <AutoWindow namePath="__auto_incbtn__">
          <Property name="Visible" value="false"/>
        </AutoWindow>
        <AutoWindow namePath="__auto_decbtn__">
          <Property name="Visible" value="false"/>
        </AutoWindow>
      </AutoWindow>
    </Window>
  </Window>
</GUILayout>
)";

// Every inspector shares one animation under this name; DefineBlink creates it only if the
// animation manager lacks it.
const char* const kBlink = "unitsel_blink";

// Parsed once per process, for the first GUI system; never shown itself.
CEGUI::Window* Template()
{
    static CEGUI::Window* const window = CEGUI::WindowManager::getSingleton().loadLayoutFromString(kLayout);
    return window;
}

// A fade played once over 1.2 seconds. Alpha keyframes fall at 0, 0.2, … 1.2 with values 1.0, 0.1,
// 1.0, 0.1, 1.0, 0.1, 1.0, so an item dips three times and ends fully opaque.
void DefineBlink()
{
    CEGUI::AnimationManager& animations = CEGUI::AnimationManager::getSingleton();
    if (animations.isAnimationPresent(kBlink))
        return;
    CEGUI::Animation* blink = animations.createAnimation(kBlink);
    blink->setDuration(1.2f);
    blink->setReplayMode(CEGUI::Animation::RM_Once);
    CEGUI::Affector* alpha = blink->createAffector("Alpha", "float");
    float position = 0;
    alpha->createKeyFrame(position, "1.0", CEGUI::KeyFrame::P_Linear);
    for (int i = 0; i < 6; ++i) {
        position += 0.2f;
        alpha->createKeyFrame(position, i % 2 == 0 ? "0.1" : "1.0", CEGUI::KeyFrame::P_Linear);
    }
}

} // namespace

// Everything the handlers and Rebuild share. It is held behind a pointer so the toolkit's lambdas
// reach it through this.
struct GuiResourceInspector::InspectorState
{
    // Set while the code selects items itself, so the selection handler does not send the sidebar
    // an id it already holds.
    bool muted = false;
    // Starts true so the first dirty check asks for a rebuild.
    bool dirty = true;
    detail::ResourceFolderTree tree;
    // A node inside tree. In search mode it keeps the folder the search began from, so Up and
    // clear can return there.
    detail::InspectorNode* location = nullptr;
    CEGUI::Window* content = nullptr;
    // Ids ignored by both the add and remove handlers.
    std::set<ResourceId> excluded;
    unsigned int mode = 0; // 0 browse, 1 search
    // The sidebar's id; Rebuild and SetSelected select the item that shows it.
    ResourceId selected;
    // The blinks the last rebuild started. The toolkit keeps an instance
    // after its target window is destroyed and steps it into the freed
    // window, so each is destroyed before its item is.
    std::vector<CEGUI::AnimationInstance*> blinks;

    CEGUI::ItemListbox* List() const
    {
        // The static_cast relies on the layout's ListUnits being an ItemListbox.
        return static_cast<CEGUI::ItemListbox*>(content->getChildRecursive("ListUnits"));
    }

    void DestroyBlinks()
    {
        // With the animation manager already gone, the instances are only forgotten.
        if (CEGUI::AnimationManager* animations = CEGUI::AnimationManager::getSingletonPtr())
            for (CEGUI::AnimationInstance* blink : blinks)
                animations->destroyAnimationInstance(blink);
        blinks.clear();
    }

    // The node an item shows, found again by its full path: an item outlives
    // a removal until the next rebuild, so its node may be gone.
    detail::InspectorNode* NodeOf(const CEGUI::Window* item)
    {
        return tree.Find(zelm::ToStdString(item->getName()));
    }

    // Marks a rebuild without doing one and leaves search mode, but the search box keeps its text.
    void Browse(detail::InspectorNode* node)
    {
        location = node;
        mode = 0;
        dirty = true;
    }
};

GuiResourceInspector::GuiResourceInspector() : m_state(std::make_unique<InspectorState>())
{
    InspectorState& state = *m_state;
    // Browsing starts at the tree's root.
    state.location = &state.tree.GetRoot();
    SetTitle("Resource Inspector");
    HideRemoveButton();

    CEGUI::Window* content = Template()->clone(true);
    SetClientWindow(content);
    // 250 pixels of client plus the 24-pixel header gives a 274-pixel panel.
    SetClientHeight(250);
    state.content = content;

    CEGUI::ItemListbox* list = state.List();
    // Picking a folder browses into it, and the list is refilled at the next rebuild. Picking a
    // resource passes its id to selectionCallback unless muted. An item whose node was removed is
    // ignored.
    list->subscribeEvent(CEGUI::ItemListbox::EventSelectionChanged, [this](const CEGUI::EventArgs&) {
        InspectorState& s = *m_state;
        CEGUI::ItemEntry* item = s.List()->getFirstSelectedItem();
        if (!item)
            return true;
        detail::InspectorNode* node = s.NodeOf(item);
        if (!node)
            return true;
        if (node->IsFolder()) {
            s.Browse(node);
        } else if (!s.muted && selectionCallback) {
            // A copy: the callback may change the tree.
            const ResourceId id = node->id;
            const auto callback = selectionCallback;
            callback(id);
        }
        return true;
    });
    if (CEGUI::Scrollbar* scrollbar = list->getVertScrollbar())
        scrollbar->subscribeEvent(CEGUI::Scrollbar::EventScrollPositionChanged, [](const CEGUI::EventArgs&) {
            // Scrolling moves the items without any window being redrawn, so the whole default
            // context is marked for redraw.
            CEGUI::System::getSingleton().getDefaultGUIContext().markAsDirty();
            return true;
        });
    content->getChildRecursive("BtnHome")->subscribeEvent(CEGUI::PushButton::EventClicked,
                                                         [this](const CEGUI::EventArgs&) {
                                                             InspectorState& s = *m_state;
                                                             // Pressing Home while already browsing the root does
                                                             // nothing, so no rebuild is asked for.
                                                             if (s.mode != 0 || s.location != &s.tree.GetRoot())
                                                                 s.Browse(&s.tree.GetRoot());
                                                             return true;
                                                         });
    content->getChildRecursive("BtnUp")->subscribeEvent(CEGUI::PushButton::EventClicked,
                                                       [this](const CEGUI::EventArgs&) {
                                                           InspectorState& s = *m_state;
                                                           // In search mode, Up goes back to the folder the
                                                           // search began from, not to its parent.
                                                           if (s.mode != 0)
                                                               s.Browse(s.location);
                                                           else if (s.location->parent)
                                                               s.Browse(s.location->parent);
                                                           return true;
                                                       });
    CEGUI::Window* search = content->getChildRecursive("EditSearch");
    content->getChildRecursive("BtnSearchClear")
        ->subscribeEvent(CEGUI::PushButton::EventClicked, [this, search](const CEGUI::EventArgs&) {
            // Clearing raises the box's text change, which already resets mode through
            // onSearchText; Browse then marks the rebuild.
            search->setText("");
            search->activate();
            InspectorState& s = *m_state;
            if (s.mode != 0)
                s.Browse(s.location);
            return true;
        });
    const auto onSearchText = [this, search](const CEGUI::EventArgs&) {
        // Any non-empty text means search mode. Emptying the box returns to browsing the
        // remembered location.
        m_state->mode = search->getText().empty() ? 0 : 1;
        m_state->dirty = true;
        return true;
    };
    search->subscribeEvent(CEGUI::Window::EventTextChanged, onSearchText);
    search->subscribeEvent(CEGUI::Editbox::EventTextAccepted, onSearchText);

    Engine& engine = Engine::Instance();
    // The argument is read as a pointer to a ResourceId in both handlers.
    engine.Subscribe(this, 0, [this](const void* argument) { AddResourceId(argument); });
    engine.Subscribe(this, 1, [this](const void* argument) { AddResourceId(argument); });
    engine.Subscribe(this, 2, [this](const void* argument) { RemoveResourceId(argument); });
    // Ids registered before this panel existed are added as well. They are inserted like new ones,
    // so they go through the tree's fresh marking too.
    if (engine.state.resourceRegistry)
        for (const ResourceId& id : engine.state.resourceRegistry->GetIds())
            AddResourceId(&id);

    DefineBlink();
}

GuiResourceInspector::~GuiResourceInspector()
{
    // At an exit without Terminate this runs while the engine is destroyed.
    if (Engine* engine = Engine::Existing())
        engine->Unsubscribe(this);
    // Unsubscribing first keeps engine events from reaching the state after it is freed; the
    // blinks go before the list's items do.
    m_state->DestroyBlinks();
}

void GuiResourceInspector::Rebuild()
{
    InspectorState& state = *m_state;
    CEGUI::ItemListbox* list = state.List();
    // The instances are destroyed before resetList destroys the items they target.
    state.DestroyBlinks();
    // Not initialiseComponents again: that subscribes the scroll bars'
    // handlers once more on every rebuild.
    list->beginInitialisation();
    list->resetList();
    CEGUI::Window* label = state.content->getChildRecursive("LabLocation");

    CEGUI::WindowManager& windows = CEGUI::WindowManager::getSingleton();
    CEGUI::AnimationManager& animations = CEGUI::AnimationManager::getSingleton();
    CEGUI::Animation* blink = animations.isAnimationPresent(kBlink) ? animations.getAnimation(kBlink) : nullptr;
    // Each item's window is named by its node's full path, and NodeOf later finds the node again
    // from that name. Folders are grey and end in a slash.
    const auto addItem = [&](detail::InspectorNode& node) {
        const std::string path = node.GetFullPath();
        auto* item = static_cast<CEGUI::ItemEntry*>(
            windows.createWindow("DarkOrvo/ListboxItem", zelm::ToCeguiString(path)));
        item->setUserData(&node);
        if (node.IsFolder()) {
            item->setProperty("TextColour", "FF797979");
            item->setText(zelm::ToCeguiString(path + "/"));
        } else {
            item->setText(zelm::ToCeguiString(path));
        }
        item->setMouseInputPropagationEnabled(true);
        list->addItem(item);
        // Selected once in the list: an item selected before it is added
        // shows as selected while the list reports no selection. Muted, as
        // the sidebar already holds this id.
        if (!node.IsFolder() && node.id == state.selected) {
            state.muted = true;
            item->select();
            state.muted = false;
        }
        // Only nodes marked fresh since the last rebuild blink. ClearFresh below unmarks them, so
        // each new id blinks once.
        if (node.fresh && blink) {
            CEGUI::AnimationInstance* instance = animations.instantiateAnimation(blink);
            state.blinks.push_back(instance);
            instance->setTargetWindow(item);
            instance->start();
        }
    };

    if (state.mode == 1) {
        const std::string query = zelm::ToStdString(state.content->getChildRecursive("EditSearch")->getText());
        // The list shows whatever tree.Search returns for the box text, and not the current
        // folder.
        for (detail::InspectorNode* node : state.tree.Search(query))
            addItem(*node);
        label->setText("Search Results");
    } else {
        for (auto& entry : state.location->children)
            addItem(entry.second);
        // In browse mode the label shows the location's parent path.
        label->setText(zelm::ToCeguiString(state.location->GetParentPath()));
    }
    state.tree.ClearFresh();
    list->endInitialisation();
}

bool GuiResourceInspector::IsDirty() const
{
    return m_state->dirty;
}

void GuiResourceInspector::ClearDirty()
{
    m_state->dirty = false;
}

// Selects each item whose text equals id.name. It is muted so the selection is not reported back
// to the sidebar.
void GuiResourceInspector::SetSelected(const ResourceId& id)
{
    InspectorState& state = *m_state;
    state.selected = id;
    state.muted = true;
    CEGUI::ItemListbox* list = state.List();
    const CEGUI::String name = zelm::ToCeguiString(id.name);
    for (size_t i = 0; i < list->getItemCount(); ++i) {
        CEGUI::ItemEntry* item = list->getItemFromIndex(i);
        if (item->getText() == name)
            item->select();
    }
    state.muted = false;
}

void GuiResourceInspector::SyncSelection(const ResourceId& id)
{
    InspectorState& state = *m_state;
    CEGUI::ItemListbox* list = state.List();
    CEGUI::ItemEntry* item = list->getFirstSelectedItem();
    const detail::InspectorNode* node = item ? state.NodeOf(item) : nullptr;
    // The selection is cleared when the id is invalid, when nothing is selected, or when the
    // selected item already shows this id. For example, with item "a" selected and id "b" valid,
    // the selection stays. In the clearing case the margins are also reset to 7 and 7.
    if (!id.IsValid() || !item || (node && node->id == id)) {
        list->clearAllSelections();
        SetGeometry(7, 7);
    }
}

void GuiResourceInspector::AddResourceId(const void* argument)
{
    const ResourceId& id = *static_cast<const ResourceId*>(argument);
    InspectorState& state = *m_state;
    // An excluded id never enters the tree.
    if (state.excluded.count(id))
        return;
    state.tree.Insert(id);
    state.dirty = true;
}

void GuiResourceInspector::RemoveResourceId(const void* argument)
{
    const ResourceId& id = *static_cast<const ResourceId*>(argument);
    InspectorState& state = *m_state;
    if (state.excluded.count(id))
        return;
    state.tree.Remove(id);
    // Any removal returns the view to the root in browse mode, and Browse marks the rebuild.
    state.Browse(&state.tree.GetRoot());
}

void GuiResourceInspector::ExcludeResourceId(const ResourceId& id)
{
    // Removing before inserting into excluded matters: in the other order RemoveResourceId would
    // return early and leave the id in the tree.
    RemoveResourceId(&id);
    m_state->excluded.insert(id);
}

} // namespace orvo
