// The engine's own screens under real input: xdotool clicks and a window
// manager's close request sent from a second thread while the modal call runs
// its reduced frames, in an X server of the test's own.
#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/GeneralOptions.h>
#include <orvo/core/ViewControl.h>

#include <kbr/tests/support/LogRecorder.h>
#include <kbr/WindowEventObserver.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

orvo::EngineState& State()
{
    return orvo::Engine::Instance().state;
}

// The native handle as a decimal string, the form xdotool takes for --window and the close script
// takes as its argument.
std::string WindowId()
{
    return std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
}

// Acts on a window of the toolkit once the modal loop shows it. The second
// thread nudges the pointer until the main thread, inside the loop's event
// handling, finds the target shown and publishes its centre (the toolkit's
// pixel rectangle); then the thread runs the action with that centre.
class ModalActor : public kbr::WindowEventObserver
{
public:
    using Target = std::function<CEGUI::Window*()>;
    using Action = std::function<std::string(int x, int y)>;

    // The observer is registered before the thread starts, so no pointer move made by the thread
    // goes unseen. The window id is read on this thread and handed to the new one.
    ModalActor(Target target, Action action) : m_target(std::move(target)), m_action(std::move(action))
    {
        orvo::GetWindow().ObserverRegister(this, kbr::MOUSE_EVENTS);
        m_thread = std::thread([this, id = WindowId()] { Run(id); });
    }
    ~ModalActor()
    {
        // The thread ends once its action has run, so joining waits for the click or close. If
        // that action ended the framework, removal throws logic_error.
        m_thread.join();
        try {
            orvo::GetWindow().ObserverRemove(this);
        } catch (const std::logic_error&) {
            // Terminated meanwhile: the window is gone with its observers.
        }
    }
    ModalActor(const ModalActor&) = delete;
    ModalActor& operator=(const ModalActor&) = delete;

    // A click on the centre of the target.
    static Action Click(const std::string& id)
    {
        // Returns the shell line that the second thread runs: move to the centre, then click.
        return [id](int x, int y) {
            // Without --sync: a pointer already there would never report the
            // move. The pause keeps two clicks on one reused button from
            // making a double click, which presses no button.
            return "sleep 0.4; xdotool mousemove --window " + id + " " + std::to_string(x) + " " +
                   std::to_string(y) + " click 1";
        };
    }

    // The window manager's request to close the framework's window.
    static Action Close(const std::string& id)
    {
        // The script in the test data folder gets only the window id; the coordinates are ignored.
        return [id](int, int) { return "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/wm_delete.py " + id; };
    }

protected:
    // Runs on the main thread while the modal loop handles events, so the toolkit is read only
    // there; the second thread sees only the atomics.
    void OnMouseMove(double, double) override
    {
        if (m_found)
            return;
        CEGUI::Window* target = m_target();
        // A target not yet built, detached or hidden means waiting for the next move.
        if (target == nullptr || !target->isEffectiveVisible())
            return;
        const CEGUI::Rectf rect = target->getUnclippedOuterRect().get();
        // The centre of the outer rectangle, truncated: left 100 and width 300 give x 250.
        m_x = static_cast<int>(rect.left() + rect.getWidth() / 2);
        m_y = static_cast<int>(rect.top() + rect.getHeight() / 2);
        // Set after both coordinates, so the thread that sees it true reads the centre stored
        // before it.
        m_found = true;
    }

private:
    void Run(const std::string& id)
    {
        // A minute: the first showing of a dialog builds its windows, which
        // a loaded machine may take long for.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; !m_found && std::chrono::steady_clock::now() < end; ++i) {
            // The pointer alternates between (1,1) and (2,2), so each command really moves it and
            // gives the main thread an event in which to check the target.
            const int n = 1 + i % 2;
            kbr_test::RunCommand("xdotool mousemove --window " + id + " " + std::to_string(n) + " " + std::to_string(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // Never found: the window is closed, which ends the modal loop, so the
        // test fails instead of waiting for ever.
        kbr_test::RunCommand(m_found ? m_action(m_x, m_y) : Close(id)(0, 0));
    }

    // m_target is called only on the main thread, and m_action only on the second thread.
    Target m_target;
    Action m_action;
    // The flag and the centre are shared by both threads, which is why they are atomics.
    std::atomic<bool> m_found{false};
    std::atomic<int> m_x{0};
    std::atomic<int> m_y{0};
    std::thread m_thread;
};

// The window's child of that name while the window is attached; null otherwise.
ModalActor::Target Child(CEGUI::Window* const* window, const char* name)
{
    // The lambda holds the address of the window pointer, not its value, so it sees a dialog the
    // engine builds after the actor was made.
    return [window, name]() -> CEGUI::Window* {
        if (*window == nullptr || (*window)->getParent() == nullptr)
            return nullptr;
        return (*window)->getChild(name);
    };
}

// Counts every toolkit window with exactly this name; a count of 1 after several showings means
// the windows were built once.
size_t WindowsNamed(const CEGUI::String& name)
{
    size_t count = 0;
    CEGUI::WindowManager::WindowIterator it = CEGUI::WindowManager::getSingleton().getIterator();
    for (; !it.isAtEnd(); ++it)
        count += it.getCurrentValue()->getName() == name;
    return count;
}

class EngineDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is needed";
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            << log.Dump();
        id = WindowId();
        // Focus is taken with --sync so the layout tests' Tab key reaches this window.
        kbr_test::RunCommand("xdotool windowfocus --sync " + id);
        orvo_test::Settle(200);
    }
    void TearDown() override
    {
        try {
            if (orvo::Engine::Instance().state.window)
                orvo::Terminate();
        } catch (const std::logic_error&) {
            // Terminated by the test.
        }
    }

    // The actor must exist before the call, which blocks in its modal loop until a button acts;
    // leaving the function joins the thread. "PushButton" answers Yes and "PushButton2" answers
    // No.
    bool Confirm(const char* button, const std::string& text = "Go on?")
    {
        ModalActor actor(Child(&State().confirmationWindow, button), ModalActor::Click(id));
        return orvo::ShowConfirmationDialog(text);
    }

    // The Yes button only signals that the dialog shows; the action then closes the window instead
    // of clicking.
    bool ConfirmClosing()
    {
        ModalActor actor(Child(&State().confirmationWindow, "PushButton"), ModalActor::Close(id));
        return orvo::ShowConfirmationDialog("Closing?");
    }

    void Message(orvo::DialogClass dialogClass, const std::string& text)
    {
        ModalActor actor(Child(&State().messageWindow, "PushButton"), ModalActor::Click(id));
        orvo::ShowMessageDialog(dialogClass, text);
    }

    // Records the log during the test; its dump is added to failure messages.
    orvo_test::LogRecorder log;
    std::string id;
};

TEST_F(EngineDialogsTest, MessageTitlesFollowTheClassAndOkReturns)
{
    // Each row pairs a dialog class value with its expected title; 5 must give the same error
    // title as 2.
    const std::vector<std::pair<int, std::string>> rows = {
        {2, "[image='Icons18px/colored_error']  Error"},
        {5, "[image='Icons18px/colored_error']  Error"},
        {0, "[image='Icons18px/colored_info']   Information"},
        {1, "[image='Icons18px/colored_warn']   Warning"},
    };
    for (const auto& row : rows) {
        Message(static_cast<orvo::DialogClass>(row.first), "Something happened.");
        ASSERT_NE(State().messageWindow, nullptr);
        EXPECT_EQ(State().messageWindow->getText(), row.second) << row.first;
        // OK detaches the dialog and hides the blocker behind it.
        EXPECT_EQ(State().messageWindow->getParent(), nullptr) << "the dialog is detached after OK";
        EXPECT_FALSE(State().autoBlocker.IsShown());
    }
    EXPECT_EQ(State().messageWindow->getChild("PushButton")->getText(), "OK");
    EXPECT_FALSE(State().messageWindow->isChild("PushButton2"));
    // Four showings reuse one window.
    EXPECT_EQ(WindowsNamed("MessageWindow"), 1u);
    EXPECT_TRUE(orvo::IsOpen());
}

TEST_F(EngineDialogsTest, ConfirmationsAnswerYesThenNoAndAClosedWindowAnswersNo)
{
    EXPECT_TRUE(Confirm("PushButton"));
    EXPECT_FALSE(Confirm("PushButton2"));
    EXPECT_EQ(State().confirmationWindow->getText(), "[image='Icons18px/colored_question']   Confirmation");
    EXPECT_EQ(State().confirmationWindow->getChild("PushButton")->getText(), "Yes");
    EXPECT_EQ(State().confirmationWindow->getChild("PushButton")->getProperty("BackColorNormal"),
              CEGUI::String("tl:FF24AFB1 tr:FF24AFB1 bl:FF24AFB1 br:FF24AFB1"));
    EXPECT_EQ(State().confirmationWindow->getChild("PushButton2")->getText(), "No");
    // Closing the window ends the dialog with false and closes the framework.
    EXPECT_FALSE(ConfirmClosing());
    EXPECT_FALSE(orvo::IsOpen());
    EXPECT_EQ(WindowsNamed("ConfirmationWindow"), 1u);
    EXPECT_FALSE(State().autoBlocker.IsShown());
}

// A dialog closed with the window has no answer: after a "Yes" it must not
// report the previous one.
TEST_F(EngineDialogsTest, ClosingAfterAYesAnswersNo)
{
    EXPECT_TRUE(Confirm("PushButton"));
    EXPECT_FALSE(ConfirmClosing());
    EXPECT_FALSE(orvo::IsOpen());
}

TEST_F(EngineDialogsTest, DialogHeightFollowsTheTextAndTheWindowsAreBuiltOnce)
{
    const std::string longText = "A long text.\nWith lines.\nAnd more lines,\nfour\nfive\nsix\nseven.";
    std::vector<float> heights;
    // Short, then long, then short: the second short text must bring back the first height
    // exactly, so the dialog shrinks as well as grows.
    for (const std::string& text : {std::string("Short."), longText, std::string("Short.")}) {
        EXPECT_FALSE(Confirm("PushButton2", text));
        CEGUI::Window* dialog = State().confirmationWindow;
        CEGUI::Window* textWindow = dialog->getChild("StaticText");
        // The text area is as high as the formatted text: the frame around it kept its size.
        EXPECT_NEAR(textWindow->getPixelSize().d_height, textWindow->getProperty<float>("VertExtent"), 0.5f) << text;
        // The height is a pure pixel offset and matches the drawn height within a pixel.
        EXPECT_EQ(dialog->getHeight().d_scale, 0.0f);
        EXPECT_NEAR(dialog->getHeight().d_offset, dialog->getPixelSize().d_height, 1.0f);
        heights.push_back(dialog->getPixelSize().d_height);
    }
    // Seven lines against one make the dialog more than 60 pixels higher.
    EXPECT_GT(heights[1], heights[0] + 60.0f);
    EXPECT_EQ(heights[2], heights[0]);
    // A message dialog is shown too, so the counts below cover both dialogs.
    Message(orvo::DialogClass::INFORMATION, "Done.");
    EXPECT_EQ(WindowsNamed("ConfirmationWindow"), 1u);
    EXPECT_EQ(WindowsNamed("MessageWindow"), 1u);
    EXPECT_EQ(WindowsNamed("DialogWindowTemplate"), 1u) << "the layout is parsed once";
}

TEST_F(EngineDialogsTest, CustomDialogReturnsWhenTheApplicationHidesItsWindowWhichLivesOn)
{
    CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
    CEGUI::Window* dialog = manager.createWindow("DarkOrvo/FrameWindow", "AppDialog");
    dialog->setArea(CEGUI::URect(CEGUI::UDim(0, 100), CEGUI::UDim(0, 100), CEGUI::UDim(0, 400), CEGUI::UDim(0, 300)));
    dialog->setVisible(false);
    CEGUI::Window* button = manager.createWindow("DarkOrvo/PushButton", "Done");
    button->setArea(CEGUI::URect(CEGUI::UDim(0, 50), CEGUI::UDim(0, 50), CEGUI::UDim(0, 150), CEGUI::UDim(0, 90)));
    dialog->addChild(button);
    // The handler hides the dialog, and hiding it is what ends the modal call.
    button->subscribeEvent(CEGUI::PushButton::EventClicked, [dialog](const CEGUI::EventArgs&) {
        dialog->setVisible(false);
        return true;
    });
    {
        // The block ends with the actor's thread joined, before the checks run.
        ModalActor actor(Child(&dialog, "Done"), ModalActor::Click(id));
        orvo::ShowCustomDialog(dialog);
    }
    // The call only detaches the window; it stays alive, and the test destroys it.
    EXPECT_TRUE(manager.isAlive(dialog));
    EXPECT_EQ(dialog->getParent(), nullptr);
    EXPECT_FALSE(State().customDialogBlocker.IsShown());
    EXPECT_TRUE(orvo::IsOpen());
    manager.destroyWindow(dialog);
}

// The application ends the framework from its own dialog's handler: the
// modal call returns first, and the engine is gone afterwards.
TEST_F(EngineDialogsTest, TerminateFromTheCustomDialogsHandlerTakesEffectWhenTheCallReturns)
{
    CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
    CEGUI::Window* dialog = manager.createWindow("DarkOrvo/FrameWindow", "QuitDialog");
    dialog->setArea(CEGUI::URect(CEGUI::UDim(0, 100), CEGUI::UDim(0, 100), CEGUI::UDim(0, 400), CEGUI::UDim(0, 300)));
    CEGUI::Window* button = manager.createWindow("DarkOrvo/PushButton", "Quit");
    button->setArea(CEGUI::URect(CEGUI::UDim(0, 50), CEGUI::UDim(0, 50), CEGUI::UDim(0, 150), CEGUI::UDim(0, 90)));
    dialog->addChild(button);
    // The handler ends the framework while the modal call is still running.
    button->subscribeEvent(CEGUI::PushButton::EventClicked, [](const CEGUI::EventArgs&) {
        orvo::Terminate();
        return true;
    });
    {
        ModalActor actor(Child(&dialog, "Quit"), ModalActor::Click(id));
        orvo::ShowCustomDialog(dialog);
    }
    // After the call returns, the engine is gone and Update throws logic_error; TearDown's catch
    // covers the same case.
    EXPECT_THROW(orvo::Update(), std::logic_error);
}

TEST_F(EngineDialogsTest, CustomDialogWithoutAWindowIsRefused)
{
    orvo::ShowCustomDialog(nullptr);
    // Exactly one error is logged, and the loop checks that it came from orvo::ShowCustomDialog.
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Type::Error, {}), 1u) << log.Dump();
    size_t fails = 0;
    for (const orvo_test::LogMessage& m : log.Messages())
        fails += m.type == utils::LogEntry::Type::Error && m.caller == "orvo::ShowCustomDialog";
    EXPECT_EQ(fails, 1u) << log.Dump();
    EXPECT_FALSE(State().customDialogBlocker.IsShown());
}

// The loading screen and the user blocker.
class LoadingScreenTest : public EngineDialogsTest
{
protected:
    // A white panel under the blockers: a blocker over it darkens it.
    void AddWhitePanel()
    {
        // The panel spans (10,10) to (60,60), so pixel (30,30) lies inside it.
        CEGUI::Window* panel = CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/Panel", "WhiteProbe");
        panel->setArea(CEGUI::URect(CEGUI::UDim(0, 10), CEGUI::UDim(0, 10), CEGUI::UDim(0, 60), CEGUI::UDim(0, 60)));
        panel->setProperty("Color", "FFFFFFFF");
        State().guiSystem.GetRoot()->addChild(panel);
        orvo_test::Settle(100);
    }
};

TEST_F(LoadingScreenTest, ProgressZeroShowsTheCircleOnlyAndAHalfShowsTheBarToo)
{
    // Progress 0 shows the text and the wait circle, without the bar.
    orvo::BlockInputWait("Loading files", 0.0f);
    CEGUI::Window* screen = State().loadingScreen;
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(State().userBlocker.IsShown());
    EXPECT_EQ(screen->getParent(), State().userBlocker.panel);
    EXPECT_EQ(screen->getChild("StaticText")->getText(), "[padding='l:0 t:5 r:0 b:5']Loading files");
    EXPECT_FALSE(screen->getChild("ProgressBar")->isVisible());
    EXPECT_TRUE(screen->getChild("WaitCircleLarge")->isEffectiveVisible());
    const std::string without = orvo_test::CaptureWindow("LoadingScreenTest_progress0");

    // The same screen with progress 0.5 also shows the bar.
    orvo::BlockInputWait("Loading files", 0.5f);
    auto* bar = static_cast<CEGUI::ProgressBar*>(screen->getChild("ProgressBar"));
    EXPECT_TRUE(bar->isEffectiveVisible());
    EXPECT_EQ(bar->getProgress(), 0.5f);
    const std::string with = orvo_test::CaptureWindow("LoadingScreenTest_progress50");

    // The bar's rows in the window's pixels: centred, 300 wide, 4 high, 8 above the middle.
    const CEGUI::Rectf rect = bar->getUnclippedOuterRect().get();
    const int y = static_cast<int>(rect.top() + rect.getHeight() / 2);
    // A quarter of the bar's width lies in its filled half: for a 300-wide bar, that is 75 pixels
    // in from the left.
    const int filled = static_cast<int>(rect.left() + rect.getWidth() / 4);
    EXPECT_NE(orvo_test::PixelHex(with, filled, y), orvo_test::PixelHex(without, filled, y)) << with;
    // The circle in both.
    const CEGUI::Rectf circle = screen->getChild("WaitCircleLarge")->getUnclippedOuterRect().get();
    const std::string colours = orvo_test::ColumnColours(without, static_cast<int>(circle.left() + circle.getWidth() / 2),
                                                         480);
    EXPECT_GT(colours.size(), 8u * 3) << "the circle's column shows more than three colours: " << colours;
    orvo::UnblockInput();
}

TEST_F(LoadingScreenTest, KeysAndDropsDoNotReachTheApplicationWhileItShows)
{
    size_t keys = 0;
    size_t drops = 0;
    orvo::SetKeyDownCallback([&](const orvo::Key&, const orvo::ModKeys&) { ++keys; });
    orvo::SetKeyUpCallback([&](const orvo::Key&, const orvo::ModKeys&) { ++keys; });
    orvo::SetFileDropCallback([&](const std::vector<std::string>&) { ++drops; });
    orvo::BlockInputWait("Importing", 0.25f);
    // A press, a release and a file drop while the screen shows reach no callback.
    kbr_test::InjectKey(orvo::GetWindow(), 65, 1, 0);
    kbr_test::InjectKey(orvo::GetWindow(), 65, 0, 0);
    kbr_test::InjectFileDrop(orvo::GetWindow(), {"/tmp/a.ply"});
    EXPECT_EQ(keys, 0u);
    EXPECT_EQ(drops, 0u);
    orvo::UnblockInput();
    // After unblocking, the single press and the single drop each arrive once.
    kbr_test::InjectKey(orvo::GetWindow(), 65, 1, 0);
    kbr_test::InjectFileDrop(orvo::GetWindow(), {"/tmp/a.ply"});
    EXPECT_EQ(keys, 1u);
    EXPECT_EQ(drops, 1u);
}

TEST_F(LoadingScreenTest, BlockInputFirstKeepsTheScreenOutAndTheTextLandsOnIt)
{
    orvo::BlockInput();
    EXPECT_TRUE(State().userBlocker.IsShown());
    // A later BlockInputWait still sets the text, but the screen stays detached and the blocker's
    // panel stays empty.
    orvo::BlockInputWait("Later text", 0.0f);
    ASSERT_NE(State().loadingScreen, nullptr);
    EXPECT_EQ(State().loadingScreen->getParent(), nullptr);
    EXPECT_EQ(State().userBlocker.panel->getChildCount(), 0u);
    EXPECT_EQ(State().loadingScreen->getChild("StaticText")->getText(), "[padding='l:0 t:5 r:0 b:5']Later text");
    orvo::UnblockInput();
    EXPECT_FALSE(State().userBlocker.IsShown());
}

TEST_F(LoadingScreenTest, UnblockDrawsOnlyWithABlockerWhichLeavesThePixelsAndNoResourceUpdates)
{
    AddWhitePanel();
    // The resource records each update it gets in steps.
    auto resource = std::make_shared<orvo_test::RecordingResource>("watch");
    orvo::AddResource(resource);
    orvo::Update();
    const size_t updates = resource->steps.size();

    // With no blocker shown, UnblockInput presents no frame.
    const uint64_t before = kbr_test::GetSwapCount();
    orvo::UnblockInput();
    EXPECT_EQ(kbr_test::GetSwapCount(), before);

    orvo::BlockInputWait("Working", 0.0f);
    // While blocked, pixel (30,30) inside the white panel is darkened.
    EXPECT_NE(orvo_test::PixelHex(orvo_test::CaptureWindow("LoadingScreenTest_blocked"), 30, 30), "FFFFFF");
    orvo::BlockInputWait("Working", 0.75f);
    // Unblocking hides the blocker and draws, so the panel shows white again.
    orvo::UnblockInput();
    EXPECT_FALSE(State().userBlocker.IsShown());
    EXPECT_EQ(orvo_test::PixelHex(orvo_test::CaptureWindow("LoadingScreenTest_unblocked"), 30, 30), "FFFFFF");
    EXPECT_EQ(resource->steps.size(), updates) << "reduced frames update no resource";
}

// The layout-selection screen by real input: Tab, then a click.
class LayoutSelectionTest : public EngineDialogsTest
{
protected:
    // Tab over the window, then frames until the screen shows.
    [[nodiscard]] bool OpenByTab(test_waits::Place where = {})
    {
        // The pointer is moved onto the window with --sync before Tab is sent; frames then run
        // until the screen's blocker shows, with 30000 as UpdateUntil's limit.
        kbr_test::RunCommand("xdotool mousemove --sync --window " + id + " 5 5 key Tab");
        return orvo_test::UpdateUntil([] { return State().autoBlocker.IsShown(); }, 30000, where);
    }

    // No --sync, as in ModalActor::Click: a pointer already at the spot would never report the
    // move.
    void ClickAt(int x, int y)
    {
        kbr_test::RunCommand("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
                             " click 1");
    }

    void ClickOn(const char* button)
    {
        const CEGUI::Rectf rect = State().layoutSelection->getChild(button)->getUnclippedOuterRect().get();
        ClickAt(static_cast<int>(rect.left() + rect.getWidth() / 2), static_cast<int>(rect.top() + rect.getHeight() / 2));
    }

    static std::vector<orvo::ViewareaLook> Looks() { return State().viewControl->GetLooks(); }
};

TEST_F(LayoutSelectionTest, QuadSplitGivesAGridThatIsStoredAndDrawn)
{
    ASSERT_TRUE(OpenByTab());
    EXPECT_EQ(State().layoutSelection->getParent(), State().autoBlocker.panel);
    // The button named layout3 chooses four areas and preset 4; the click is handled in the frames
    // run by UpdateUntil.
    ClickOn("layout3");
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return !State().autoBlocker.IsShown(); }));
    const std::vector<orvo::ViewareaLook> looks = Looks();
    ASSERT_EQ(looks.size(), 4u);
    ASSERT_EQ(State().viewControl->viewareas.size(), 4u);
    const std::vector<glm::vec4> corners = {{0, 0, 0, 0}, {0.5f, 0, 0, 0}, {0, 0, 0.5f, 0}, {0.5f, 0, 0.5f, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(looks[i].position, corners[i]) << i;
        EXPECT_EQ(looks[i].size, glm::vec4(0.5f, 0, 0.5f, 0)) << i;
    }
    EXPECT_EQ(State().generalOptions->layoutPreset, 4);

    // The next frame writes both files.
    orvo::Update();
    const std::string folder = State().intermediateDirectory;
    int status = -1;
    // A script unpacks the options file into space-separated fields, and the seventh must be the
    // preset 4.
    const std::string options =
        kbr_test::RunCommand("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/settings_file.py unpack " + folder +
                                 "options.bin '<IBBfBBB' | cut -d' ' -f7",
                             &status);
    EXPECT_EQ(orvo_test::Trimmed(options), "4");
    // The first eight decoded fields of each area are its position and size, one line per area in
    // the order above.
    const std::string stored = kbr_test::RunCommand(
        "/usr/bin/python3 " ORVO_TEST_DATA_DIR "/look_records.py decode " + folder + "viewareas.bin | cut -d' ' -f1-8",
        &status);
    EXPECT_EQ(status, 0) << stored;
    EXPECT_EQ(orvo_test::Trimmed(stored), "0.0 0.0 0.0 0.0 0.5 0.0 0.5 0.0\n"
                                         "0.5 0.0 0.0 0.0 0.5 0.0 0.5 0.0\n"
                                         "0.0 0.0 0.5 0.0 0.5 0.0 0.5 0.0\n"
                                         "0.5 0.0 0.5 0.0 0.5 0.0 0.5 0.0");

    // The rebuilt border lines between the four areas.
    State().redraw = true;
    orvo::Update();
    const std::string png = orvo_test::CaptureWindow("LayoutSelectionTest_quad");
    const auto border = [&](int x, int y) { return orvo_test::PixelHex(png, x, y) == "1A1A1A"; };
    // Border lines must run along both midlines; each is checked on two neighbouring pixels, so
    // the rounding of the split can't fail the test.
    EXPECT_TRUE(border(319, 100) || border(320, 100)) << png;
    EXPECT_TRUE(border(100, 239) || border(100, 240)) << png;
    EXPECT_TRUE(border(319, 400) || border(320, 400)) << png;
    EXPECT_TRUE(border(500, 239) || border(500, 240)) << png;
}

TEST_F(LayoutSelectionTest, AClickBesideTheButtonsClosesTheScreenWithNothingChanged)
{
    const std::vector<orvo::ViewareaLook> before = Looks();
    const uint8_t preset = State().generalOptions->layoutPreset;
    ASSERT_TRUE(OpenByTab());
    // (20,20) lies beside the buttons, so the click closes the screen without a choice.
    ClickAt(20, 20);
    ASSERT_TRUE(orvo_test::UpdateUntil([] { return !State().autoBlocker.IsShown(); }));
    EXPECT_EQ(State().layoutSelection->getParent(), nullptr);
    const std::vector<orvo::ViewareaLook> after = Looks();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].position, before[i].position);
        EXPECT_EQ(after[i].size, before[i].size);
    }
    EXPECT_EQ(State().generalOptions->layoutPreset, preset);
    // Built once: a second Tab shows the same screen.
    CEGUI::Window* screen = State().layoutSelection;
    ASSERT_TRUE(OpenByTab());
    EXPECT_EQ(State().layoutSelection, screen);
    EXPECT_EQ(WindowsNamed("LayoutSelectionScreen"), 1u);
}

} // namespace
