/*
 * A combo-box row that adds its vertical padding above and below the base item's height and draws
 * its own selection fill and text. draw paints the selection brush when one is set. It then draws
 * the rendered string line by line, from a start that centres the font height within its line
 * spacing plus the padding. The text colour brightens while the default context's mouse cursor is
 * inside the row.
 */
#include <ZELM/src/ListboxTextItem.h>

#include <ZELM/src/Text.h>

#include <CEGUI/Font.h>
#include <CEGUI/GUIContext.h>
#include <CEGUI/Image.h>
#include <CEGUI/MouseCursor.h>
#include <CEGUI/System.h>
#include <CEGUI/Window.h>

namespace zelm {

const CEGUI::String ListboxTextItem::WidgetTypeName("DarkOrvo/ListboxTextItem");

// The remaining arguments give no item data, an enabled row, and deletion by the list that holds
// it.
ListboxTextItem::ListboxTextItem(const std::string& text, unsigned int itemId)
    : CEGUI::ListboxTextItem(ToCeguiString(text), itemId, nullptr, false, true)
{
}

ListboxTextItem::ListboxTextItem(const ListboxTextItem& other) = default;

ListboxTextItem& ListboxTextItem::operator=(const ListboxTextItem& other) = default;

void ListboxTextItem::SetVertPadding(float padding)
{
    m_vertPadding = padding;
}

float ListboxTextItem::GetVertPadding() const
{
    return m_vertPadding;
}

CEGUI::Sizef ListboxTextItem::getPixelSize() const
{
    CEGUI::Sizef size = CEGUI::ListboxTextItem::getPixelSize();
    // With the combo box's padding of 5, a row whose base height is 14 reports 24.
    size.d_height += 2 * m_vertPadding;
    return size;
}

void ListboxTextItem::draw(CEGUI::GeometryBuffer& buffer, const CEGUI::Rectf& targetRect, float alpha,
                           const CEGUI::Rectf* clipper) const
{
    if (d_selectBrush)
        d_selectBrush->render(buffer, targetRect, clipper,
                              getModulateAlphaColourRect(CEGUI::ColourRect(CEGUI::Colour(0xFF11B252)), alpha));

    const CEGUI::Font* font = getFont();
    if (!font)
        return;

    // With line spacing 16, font height 12 and padding 5, v is 7. r rounds half away from zero, so
    // a v of 7.5 would become 8 and -7.5 would become -8.
    const float v = (font->getLineSpacing() - font->getFontHeight()) * 0.5f + m_vertPadding;
    const float r = static_cast<float>(static_cast<int>(v > 0 ? v + 0.5f : v - 0.5f));
    CEGUI::Vector2f position(targetRect.left() + m_vertPadding, targetRect.top() + r);

    if (!d_renderedStringValid)
        parseTextString();

    // Hover highlighting: the rect is in the owner's own coordinates.
    CEGUI::Colour colour(0xFFBEBEBE);
    if (d_owner) {
        // Subtracting the owner's pixel position brings the cursor into targetRect's frame. The
        // test is half-open, so a cursor exactly on the right or bottom edge counts as outside.
        const CEGUI::Vector2f mouse =
            CEGUI::System::getSingleton().getDefaultGUIContext().getMouseCursor().getPosition() -
            d_owner->getPixelPosition();
        if (mouse.d_x >= targetRect.left() && mouse.d_x < targetRect.right() && mouse.d_y >= targetRect.top() &&
            mouse.d_y < targetRect.bottom())
            colour = CEGUI::Colour(0xFFF0F0F0);
    }
    const CEGUI::ColourRect colours = getModulateAlphaColourRect(CEGUI::ColourRect(colour), alpha);

    // Each line moves the pen down by its own height, so multi-line text stacks from the padded
    // start.
    for (size_t line = 0; line < d_renderedString.getLineCount(); ++line) {
        d_renderedString.draw(d_owner, line, buffer, position, &colours, clipper, 0.0f);
        position.d_y += d_renderedString.getPixelSize(d_owner, line).d_height;
    }
}

} // namespace zelm
