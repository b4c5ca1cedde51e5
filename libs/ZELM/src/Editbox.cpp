#include <ZELM/src/Editbox.h>

#include <ZELM/src/Text.h>

#include <CEGUI/RegexMatcher.h>

#include <cstddef>
#include <regex>

namespace zelm {

const CEGUI::String Editbox::WidgetTypeName("DarkOrvo/Editbox");

namespace {

class StdRegexMatcher : public CEGUI::RegexMatcher
{
public:
    void setRegexString(const CEGUI::String& regex) override
    {
        // A pattern std::regex cannot read keeps the previous one, as a
        // matcher that fails to compile a pattern should.
        try {
            m_regex = std::regex(ToStdString(regex), std::regex::ECMAScript);
            m_text = regex;
        } catch (const std::regex_error&) {
        }
    }

    const CEGUI::String& getRegexString() const override { return m_text; }

    MatchState getMatchStateOfString(const CEGUI::String& text) const override
    {
        // The default accepts everything and needs no matching at all. The
        // standard matcher recurses once per character, so a long paste
        // would overflow the stack: text beyond a bound no field needs is
        // refused before it reaches the matcher.
        if (m_text == ".*")
            return MS_VALID;
        if (text.length() > kMaxMatchedLength)
            return MS_INVALID;
        return std::regex_match(ToStdString(text), m_regex) ? MS_VALID : MS_INVALID;
    }

private:
    static constexpr std::size_t kMaxMatchedLength = 4096;

    CEGUI::String m_text = ".*";
    std::regex m_regex{".*"};
};

} // namespace

Editbox::Editbox(const CEGUI::String& type, const CEGUI::String& name)
    : CEGUI::Editbox(type, name), m_matcher(std::make_unique<StdRegexMatcher>())
{
    setValidator(m_matcher.get());
}

Editbox::~Editbox() = default;

void Editbox::onKeyDown(CEGUI::KeyEventArgs& e)
{
    CEGUI::Editbox::onKeyDown(e);
    if ((e.sysKeys & CEGUI::Control) && e.scancode == CEGUI::Key::A)
        setSelection(0, static_cast<size_t>(-1));
}

} // namespace zelm
