/*
 * Stores pinhole intrinsics, derives fields of view from them, reads and writes them as the JSON
 * keys fx, fy, cx and cy, and compares them with a tolerance.
 */
#include <kitbase/IntrinsicParams.h>

#include <nlohmann/json.hpp>

#include <cmath>

namespace utils {

IntrinsicParams::IntrinsicParams(float fx_, float fy_, float cx_, float cy_) : fx(fx_), fy(fy_), cx(cx_), cy(cy_) {}

float IntrinsicParams::GetFovX() const
{
    // With cx 320 and fx 500 this gives 2 atan(0.64), about 1.139 rad. It is the full view only
    // when cx is half the image width.
    return 2.0f * std::atan(cx / fx);
}

float IntrinsicParams::GetFovY() const
{
    return 2.0f * std::atan(cy / fy);
}

void IntrinsicParams::AddToJsonNode(nlohmann::json& node) const
{
    node["fx"] = static_cast<double>(fx);
    node["fy"] = static_cast<double>(fy);
    node["cx"] = static_cast<double>(cx);
    node["cy"] = static_cast<double>(cy);
}

bool IntrinsicParams::ReadFromJsonNode(const nlohmann::json& node)
{
    // at throws when a key is missing, and fields read before it keep their new values.
    fx = node.at("fx").get<float>();
    fy = node.at("fy").get<float>();
    cx = node.at("cx").get<float>();
    cy = node.at("cy").get<float>();
    return true;
}

namespace {

// Written so that NaN compares unequal: the comparison fails rather than passes.
bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-4f;
}

} // namespace

bool operator==(const IntrinsicParams& a, const IntrinsicParams& b)
{
    return Near(a.fx, b.fx) && Near(a.fy, b.fy) && Near(a.cx, b.cx) && Near(a.cy, b.cy);
}

bool operator!=(const IntrinsicParams& a, const IntrinsicParams& b)
{
    return !(a == b);
}

} // namespace utils
