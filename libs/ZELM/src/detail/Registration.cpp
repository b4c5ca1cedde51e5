/*
 * Registers the library's window classes with the toolkit's factory manager. It then either
 * re-points the scheme's Falagard mappings at them or aliases the toolkit's stock type names to
 * them. Windows created from layouts or by stock type name then get these classes.
 */
#include <ZELM/src/detail/Toolkit.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/Combobox.h>
#include <ZELM/src/Editbox.h>
#include <ZELM/src/Spinner.h>
#include <ZELM/src/StatusIcon.h>
#include <ZELM/src/WaitCircle.h>

#include <CEGUI/TplWindowFactory.h>
#include <CEGUI/WindowFactoryManager.h>

namespace zelm::detail {

namespace {

template <class T>
void AddFactory()
{
    // TplWindowFactory makes T under T::WidgetTypeName.
    CEGUI::WindowFactoryManager::addFactory<CEGUI::TplWindowFactory<T>>();
}

// Windows of the mapped type keep the scheme's look, window renderer and
// effect; only the class made for them changes. A scheme without the mapping
// is left as it is.
void Retarget(const CEGUI::String& mappedType, const CEGUI::String& classType)
{
    CEGUI::WindowFactoryManager& factories = CEGUI::WindowFactoryManager::getSingleton();
    if (!factories.isFalagardMappedType(mappedType))
        return;
    // Copied by value before the removal, so its look, renderer and effect names remain to be
    // re-added with the new class type.
    const CEGUI::WindowFactoryManager::FalagardWindowMapping mapping =
        factories.getFalagardMappingForType(mappedType);
    factories.removeFalagardWindowMapping(mappedType);
    factories.addFalagardWindowMapping(mappedType, classType, mapping.d_lookName, mapping.d_rendererType,
                                       mapping.d_effectName);
}

} // namespace

void RegisterWidgetClasses()
{
    CEGUI::WindowFactoryManager& factories = CEGUI::WindowFactoryManager::getSingleton();
    // Each factory is added before its mapping or alias names its type.
    AddFactory<WaitCircle>();
    Retarget("DarkOrvo/WaitCircle", WaitCircle::WidgetTypeName);
    AddFactory<WaitCircleLarge>();
    Retarget("DarkOrvo/WaitCircleLarge", WaitCircleLarge::WidgetTypeName);
    AddFactory<ArrayPanel>();
    Retarget("DarkOrvo/ArrayPanel", ArrayPanel::WidgetTypeName);
    AddFactory<StatusIcon>();
    Retarget("DarkOrvo/StatusIcon", StatusIcon::WidgetTypeName);
    AddFactory<Combobox>();
    // Creating a window by the stock type name now makes this class; the same holds for the two
    // aliases below.
    factories.addWindowTypeAlias("CEGUI/Combobox", Combobox::WidgetTypeName);
    AddFactory<Editbox>();
    factories.addWindowTypeAlias("CEGUI/Editbox", Editbox::WidgetTypeName);
    AddFactory<Spinner>();
    factories.addWindowTypeAlias("CEGUI/Spinner", Spinner::WidgetTypeName);
}

} // namespace zelm::detail
