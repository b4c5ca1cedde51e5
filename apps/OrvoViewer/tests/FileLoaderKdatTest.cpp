// A raw scan dropped on the viewer: the loader reads it through the simulated
// control service's file camera and names the scan after the file.

#include <OrvoViewer/FileLoader.h>

#include <quren_api/tests/FactoryFixture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(FileLoaderKdat, RawScanIsLoadedAsAScan)
{
    const std::string dir = quren_test::ScratchFolder();
    const std::string path = dir + "/stand-in.kdat";
    quren_test::WriteRecordedFrame(path, 3, 40, 560, 800);
    quren_test::ServiceSimulator sim(dir);
    ASSERT_TRUE(sim.Start());

    orvo_viewer::FileLoader loader({path, path}, std::make_shared<orvo_viewer::Progressor>());
    ASSERT_EQ(loader.scans.size(), 2u);
    for (const auto& [name, scan] : loader.scans)
    {
        EXPECT_EQ(name, "stand-in.kdat SCAN");
        EXPECT_EQ(scan.GetSize(), 40u);
        EXPECT_EQ(scan.GetWidth(), 560u);
        EXPECT_EQ(scan.GetHeight(), 800u);
    }
    EXPECT_TRUE(loader.pointClouds.empty());
    EXPECT_TRUE(loader.meshes.empty());
}

} // namespace
