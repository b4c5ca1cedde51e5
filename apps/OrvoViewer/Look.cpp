/*
 * Holds the viewer's version and the look document it gives the framework, and fills the version
 * into the document's caption by plain text replacement.
 */
#include <OrvoViewer/Look.h>

namespace orvo_viewer {

const char* const VERSION = "1.2.0";

const std::string& EmbeddedLook()
{
    // One view area over the whole window, with the welcome resource as its
    // permanent unit.
    static const std::string look = R"(
{
    "orvo": {
        "caption": "OrvoViewer ${ORVOVIEWER_VERSION}",
        "version": "1.0",
        "options-enabled": true,
        "maximized": true,
        "fullscreen": false,
        "width": 800,
        "height": 600,
        "key-shortcuts-enabled": true,
        "views": [
            {
                "position": "0,0;0,0",
                "size": "1,0;1,0",
                "axes": true,
                "sidebar-enabled": true,
                "units": [
                    {
                        "id": "WelcomeResource:Welcome",
                        "select-enabled": false,
                        "permanent": true,
                        "gui-enabled": false
                    }
                ]
            }
        ]
    }
}
)";
    // Built once on the first call and returned by reference, so every caller shares one string.
    return look;
}

std::string ReplaceEvery(std::string text, const std::string& what, const std::string& with)
{
    // An empty pattern is found at every position, so without this check the loop would never end.
    if (what.empty())
        return text;
    // Example: replacing "a" with "aa" in "a" replaces at 0, resumes the search at 2, finds
    // nothing and gives "aa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string PreparedLook()
{
    return ReplaceEvery(EmbeddedLook(), "${ORVOVIEWER_VERSION}", VERSION);
}

} // namespace orvo_viewer
