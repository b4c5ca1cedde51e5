#include <quren_api/TavInterprocess2/src/ApiVersion.h>

namespace tav {

std::string ApiVersion::ToString(bool withCommit, int style) const
{
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (style == 1 || style == 2)
    {
        if (!preRelease.empty())
            text += "-" + preRelease;
        bool buildWritten = false;
        if (style == 1 && build != 0)
        {
            text += "+" + std::to_string(build);
            buildWritten = true;
        }
        if (withCommit && !commit.empty())
            text += std::string(buildWritten ? "." : "+") + "sha." + commit;
    }
    else if (withCommit)
        text += " - Commit ID: #" + commit;
    return text;
}

std::string ApiVersion::ToSemanticString(bool withCommit, bool withBuild) const
{
    return ToString(withCommit, withBuild ? 1 : 2);
}

namespace api {

ApiVersion MakeApiVersion()
{
    ApiVersion version;
    version.major = 1;
    version.minor = 11;
    version.patch = 1;
    version.build = 1474;
    version.commit = "3f9d07a1c5";
    return version;
}

} // namespace api
} // namespace tav
