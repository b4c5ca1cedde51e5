#pragma once

#include <zelm/zelm_export.h>

#include <CEGUI/widgets/Editbox.h>

#include <memory>

namespace zelm {

// An edit box where Control+A selects the whole text. Every "CEGUI/Editbox"
// is one of these (see GuiSystem), also the edit boxes inside combo boxes and
// spinners. Created and destroyed by the toolkit's window manager.
//
// The toolkit as packaged has no regular-expression matcher, so each edit box
// carries one of its own (std::regex ECMAScript, the whole text must match);
// without it a validation string cannot be set and a spinner cannot be made.
// Programmatic text changes raise the toolkit's text-changed event.
class ZELM_EXPORT Editbox : public CEGUI::Editbox
{
public:
    static const CEGUI::String WidgetTypeName;

    Editbox(const CEGUI::String& type, const CEGUI::String& name);
    ~Editbox() override;

protected:
    void onKeyDown(CEGUI::KeyEventArgs& e) override;

private:
    std::unique_ptr<CEGUI::RegexMatcher> m_matcher;
};

} // namespace zelm
