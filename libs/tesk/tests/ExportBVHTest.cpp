/*
 * Checks the exact text ExportBVH writes for a skeleton. The text has a HIERARCHY section under
 * one ROOT named root, a tab-indented JOINT block per bone nested under its parent, offsets with
 * six decimals and zero channels. It also has an End Site block where the expected text ends a
 * branch, and a MOTION section with zero frames. Further checks confirm that an existing longer
 * file is fully replaced and that failing to open or write returns false.
 */
#include <tesk/io/ExportBVH.h>

#include <tesk/core/Skeleton.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line endings as written, so the comparison is byte for byte.
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The space after "MOTION" is part of the expected bytes.
const char* const MOTION = "MOTION \nFrames: 0\nFrame Time: 0.0\n";

TEST(ExportBVHTest, WorkedExampleByteForByte)
{
    tesk::Skeleton skeleton;
    skeleton.AddBoneToRoot("hip", glm::vec3(0, 1, 0));
    skeleton.AddBone("spine", "hip", glm::vec3(0, 2, 0));
    const std::string path = tesk_test::ScratchPath("example.bvh");
    // hip, a root bone placed at (0,1,0), gets offset 0. spine at (0,2,0) gets (0,1,0), its
    // position minus hip's.
    ASSERT_TRUE(tesk::ExportBVH(path, skeleton));

    const std::string expected = std::string("HIERARCHY\n"
                                             "ROOT root\n"
                                             "{\n"
                                             "\tOFFSET 0.000000 0.000000 0.000000\n"
                                             "\tCHANNELS 0\n"
                                             "\tJOINT hip\n"
                                             "\t{\n"
                                             "\t\tOFFSET 0.000000 0.000000 0.000000\n"
                                             "\t\tCHANNELS 0\n"
                                             "\t\tJOINT spine\n"
                                             "\t\t{\n"
                                             "\t\t\tOFFSET 0.000000 1.000000 0.000000\n"
                                             "\t\t\tCHANNELS 0\n"
                                             "\t\t\tEnd Site\n"
                                             "\t\t\t{\n"
                                             "\t\t\t\tOFFSET 0.000000 1.000000 0.000000\n"
                                             "\t\t\t}\n"
                                             "\t\t}\n"
                                             "\n"
                                             "\t}\n"
                                             "\n"
                                             "}\n") +
                                 MOTION;
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(ExportBVHTest, ShapesOfTheHierarchy)
{
    struct Case
    {
        const char* name;
        tesk::Skeleton skeleton;
        std::string expected;
    };

    tesk::Skeleton empty;
    // With no bones the ROOT offset is the skeleton's own position, printed as -0.500000
    // 1234.500000 2.000000.
    empty.rootTransform.SetPosition({-0.5f, 1234.5f, 2.0f});

    // Two roots, the second away from the skeleton's position: root bones
    // still get a zero offset.
    tesk::Skeleton twoRoots;
    twoRoots.AddBoneToRoot("a", glm::vec3(-0.5f, 0, 0));
    tesk::BoneTransform moved;
    moved.SetPosition({3, 0, 0});
    moved.SetLength(2.0f);
    // b's length 2 shows up as its End Site offset (2,0,0).
    twoRoots.AddBoneToRoot("b", moved);

    const Case cases[] = {
        {"no bones", empty,
         std::string("HIERARCHY\nROOT root\n{\n\tOFFSET -0.500000 1234.500000 2.000000\n\tCHANNELS 0\n}\n") + MOTION},
        {"two roots", twoRoots,
         std::string("HIERARCHY\nROOT root\n{\n\tOFFSET 0.000000 0.000000 0.000000\n\tCHANNELS 0\n"
                     "\tJOINT a\n\t{\n\t\tOFFSET 0.000000 0.000000 0.000000\n\t\tCHANNELS 0\n"
                     "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET -0.500000 0.000000 0.000000\n\t\t}\n\t}\n\n"
                     "\tJOINT b\n\t{\n\t\tOFFSET 0.000000 0.000000 0.000000\n\t\tCHANNELS 0\n"
                     "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 2.000000 0.000000 0.000000\n\t\t}\n\t}\n\n}\n") +
             MOTION},
    };
    for (const Case& c : cases) {
        // Every case writes to the same path, so each one also overwrites the previous output.
        const std::string path = tesk_test::ScratchPath("shape.bvh");
        ASSERT_TRUE(tesk::ExportBVH(path, c.skeleton)) << c.name;
        EXPECT_EQ(ReadFile(path), c.expected) << c.name;
    }
}

TEST(ExportBVHTest, ReplacesAndReportsFailures)
{
    tesk::Skeleton skeleton;
    skeleton.AddBoneToRoot("hip", glm::vec3(0, 1, 0));
    const std::string path = tesk_test::ScratchPath("replaced.bvh");
    {
        std::ofstream old(path);
        // 10000 'x' bytes, far more than the export writes, so any leftover tail would show as an
        // 'x'.
        old << std::string(10000, 'x');
    }
    ASSERT_TRUE(tesk::ExportBVH(path, skeleton));
    EXPECT_EQ(ReadFile(path).rfind("HIERARCHY\n", 0), 0u);
    EXPECT_EQ(ReadFile(path).find('x'), std::string::npos);

    EXPECT_FALSE(tesk::ExportBVH(tesk_test::ScratchPath("no_such_folder") + "/out.bvh", skeleton));
    // Opens fine, but every write fails: a cut-short file is no success.
    EXPECT_FALSE(tesk::ExportBVH("/dev/full", skeleton));
}

} // namespace
