#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>
#include <quren_api/TavInterprocess2/src/ApiVersion.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ApiVersion, TextForms)
{
    const tav::ApiVersion library = tav::api::MakeApiVersion();
    tav::ApiVersion pre = library;
    pre.preRelease = "rc.2";
    tav::ApiVersion zeroBuild = library;
    zeroBuild.build = 0;
    tav::ApiVersion noCommit = library;
    noCommit.commit.clear();

    struct Case
    {
        const tav::ApiVersion& version;
        bool commit;
        int style;
        std::string text;
    };
    const std::vector<Case> cases = {
        {library, false, 0, "1.11.1"},
        {library, true, 0, "1.11.1 - Commit ID: #3f9d07a1c5"},
        {library, true, 1, "1.11.1+1474.sha.3f9d07a1c5"},
        {library, false, 1, "1.11.1+1474"},
        {library, true, 2, "1.11.1+sha.3f9d07a1c5"},
        {pre, true, 1, "1.11.1-rc.2+1474.sha.3f9d07a1c5"},
        {pre, true, 2, "1.11.1-rc.2+sha.3f9d07a1c5"},
        {pre, false, 0, "1.11.1"},
        {zeroBuild, true, 1, "1.11.1+sha.3f9d07a1c5"},
        {zeroBuild, false, 1, "1.11.1"},
        // The plain form does not look at the commit text.
        {noCommit, true, 0, "1.11.1 - Commit ID: #"},
        {noCommit, true, 1, "1.11.1+1474"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.version.ToString(c.commit, c.style), c.text) << c.text;

    EXPECT_EQ(library.ToSemanticString(true, true), "1.11.1+1474.sha.3f9d07a1c5");
    EXPECT_EQ(library.ToSemanticString(false, true), "1.11.1+1474");
    EXPECT_EQ(library.ToSemanticString(true, false), "1.11.1+sha.3f9d07a1c5");
}

// The form the styled writer gives: one member per line, tab indentation and
// a final line feed (the three-space writer would differ).
TEST(ApiVersion, HandshakeText)
{
    EXPECT_EQ(ApiClientIPC::HandshakeText(tav::api::MakeApiVersion(), 1797096005),
              "{\n"
              "\t\"api_version\" : \"1.11.1\",\n"
              "\t\"api_version_sem\" : \"1.11.1+1474.sha.3f9d07a1c5\",\n"
              "\t\"connection_time_request\" : \"2026-12-12T17:20:05Z\"\n"
              "}\n");
}

} // namespace
