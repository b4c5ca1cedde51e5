// The GUI system's lifetime against a toolkit it did not start.
#include "TestUtil.h"

#include <ZELM/src/GuiSystem.h>

#include <gtest/gtest.h>

namespace {

TEST(GuiSystemLifetime, ANeverStartedSystemLeavesARunningToolkitAlone)
{
    zelm_test::NullGui gui;
    { zelm::GuiSystem unused; }
    ASSERT_NE(CEGUI::System::getSingletonPtr(), nullptr);
    EXPECT_NE(gui.Make("DarkOrvo/Editbox"), nullptr);
}

} // namespace
