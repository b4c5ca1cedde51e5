#pragma once

#include <zelm/zelm_export.h>

#include <CEGUI/widgets/ListboxTextItem.h>

#include <string>

namespace zelm {

// A list row of a zelm::Combobox: its text in "FFBEBEBE", "FFF0F0F0" while
// the mouse is over the row, shifted in and down by the vertical padding,
// which is also added above and below the row's height. Owned and deleted by
// the list it is in.
class ZELM_EXPORT ListboxTextItem : public CEGUI::ListboxTextItem
{
public:
    static const CEGUI::String WidgetTypeName;

    // text is UTF-8; itemId is the combo box's value of the row.
    ListboxTextItem(const std::string& text, unsigned int itemId);
    ListboxTextItem(const ListboxTextItem& other);
    ListboxTextItem& operator=(const ListboxTextItem& other);

    void SetVertPadding(float padding);
    float GetVertPadding() const;

    CEGUI::Sizef getPixelSize() const override;
    void draw(CEGUI::GeometryBuffer& buffer, const CEGUI::Rectf& targetRect, float alpha,
              const CEGUI::Rectf* clipper) const override;

private:
    float m_vertPadding = 0;
};

} // namespace zelm
