#pragma once

// The image a list of printed texts should give, made by FreeType itself
// (freetype_text.py, run with the system's python3-freetype) from the text
// renderer's documented rules, and its comparison with a drawn frame.

#include "TestUtil.h"

#include <kbr/tests/support/GlTest.h>

#include <glm/glm.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace orvo_draw_test {

const char* const ORACLE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct OraclePrint
{
    glm::ivec2 position;
    std::string text;
    int alignment = 0;
    glm::ivec3 colour = glm::ivec3(255);
    // The scene viewport's top-left corner in the frame.
    glm::ivec2 origin = glm::ivec2(0);
    float size = 12.0f;
};

// RGB bytes, top row first, over a black background.
inline std::vector<uint8_t> OracleImage(int width, int height, const std::vector<OraclePrint>& prints)
{
    std::ostringstream layout;
    layout << "{\"width\": " << width << ", \"height\": " << height
           << ", \"background\": [0, 0, 0], \"prints\": [";
    for (size_t i = 0; i < prints.size(); ++i)
    {
        const OraclePrint& p = prints[i];
        layout << (i ? ", " : "") << "{\"font\": \"" << ORACLE_FONT << "\", \"size\": " << p.size
               << ", \"x\": " << p.position.x << ", \"y\": " << p.position.y << ", \"alignment\": " << p.alignment
               << ", \"colour\": [" << p.colour.r << ", " << p.colour.g << ", " << p.colour.b << "], \"origin\": ["
               << p.origin.x << ", " << p.origin.y << "], \"text\": [";
        for (size_t k = 0; k < p.text.size(); ++k)
            layout << (k ? ", " : "") << static_cast<int>(static_cast<unsigned char>(p.text[k]));
        layout << "]}";
    }
    layout << "]}";
    const std::string layoutPath = ScratchPath("oracle_layout.json");
    const std::string outPath = ScratchPath("oracle.rgb");
    std::ofstream(layoutPath) << layout.str();
    int status = -1;
    const std::string output = Run(std::string("/usr/bin/python3 '") + ORVO_SOURCE_DIR +
                                       "/libs/orvo_draw/tests/freetype_text.py' '" + layoutPath + "' '" + outPath +
                                       "' 2>&1",
                                   &status);
    EXPECT_EQ(status, 0) << output;
    std::ifstream in(outPath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(layoutPath.c_str());
    std::remove(outPath.c_str());
    return bytes;
}

// Every pixel of the region [from, to) within the tolerance per channel of
// the oracle's, and some of them inked.
inline ::testing::AssertionResult SameAsOracle(const kbr_test::Image& image, const std::vector<uint8_t>& expected,
                                               glm::ivec2 from, glm::ivec2 to, int tolerance = 1)
{
    if (expected.size() != size_t(image.width) * image.height * 3)
        return ::testing::AssertionFailure() << "oracle gave " << expected.size() << " bytes";
    size_t off = 0;
    size_t inked = 0;
    int worst = 0;
    for (int y = from.y; y < to.y; ++y)
        for (int x = from.x; x < to.x; ++x)
        {
            const glm::u8vec4 p = image.At(x, y);
            const uint8_t* e = &expected[(size_t(y) * image.width + x) * 3];
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(p[c]) - int(e[c])));
            worst = std::max(worst, d);
            off += d > tolerance ? 1 : 0;
            inked += (e[0] | e[1] | e[2]) ? 1 : 0;
        }
    if (off > 0)
        return ::testing::AssertionFailure() << off << " pixels differ by more than " << tolerance << " (worst " << worst << ")";
    if (inked == 0)
        return ::testing::AssertionFailure() << "the oracle drew nothing there";
    return ::testing::AssertionSuccess() << inked << " inked pixels";
}

} // namespace orvo_draw_test
