/*
 * Tests FileFilter on its own, then OpenDialog and SaveDialog driven by a strict gmock of
 * IDialogInterface. Each test scripts the calls a dialog should make, with their arguments and
 * answers, and checks what Show returns and which file names remain. StrictMock fails any call the
 * test did not expect, so each test also proves which dialog method a mode uses. Further tests
 * cover UTF-8 titles, the combined filter wildcard and the logged refusal when there is no
 * implementation.
 */
#include <kitbase/FileFilter.h>
#include <kitbase/OpenDialog.h>
#include <kitbase/SaveDialog.h>

#include "TestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testing::_;
using testing::ElementsAre;
using testing::Return;
using testing::StrictMock;

// Mocks the seven interface methods; the tests expect calls only to the three path dialogs.
class ScriptedDialog : public IDialogInterface
{
public:
    MOCK_METHOD(std::optional<std::string>, GetPathFromDirectorySelectionDialog,
                (const std::wstring&, const std::string&), (const, override));
    MOCK_METHOD(std::vector<std::string>, GetPathsFromFileSelectionDialog,
                (const std::wstring&, const std::vector<dialog::FileFilter>&, bool, const std::string&),
                (const, override));
    MOCK_METHOD(std::optional<std::string>, GetPathFromFileSaveDialog,
                (const std::wstring&, const std::vector<dialog::FileFilter>&, bool, const std::string&),
                (const, override));
    MOCK_METHOD(void, ShowErrorMessage, (const std::wstring&, const std::wstring&), (const, override));
    MOCK_METHOD(void, ShowWarningMessage, (const std::wstring&, const std::wstring&), (const, override));
    MOCK_METHOD(void, ShowInfoMessage, (const std::wstring&, const std::wstring&), (const, override));
    MOCK_METHOD(bool, ShowConfirmationDialog, (const std::wstring&, const std::wstring&), (const, override));
};

// Keeps a raw pointer to the scripted implementation that the dialog owns.
template <typename Dialog>
struct Scripted
{
    // Owned by dialog, so it stays valid exactly as long as dialog does.
    StrictMock<ScriptedDialog>* script;
    Dialog dialog;

    Scripted() : Scripted(std::make_unique<StrictMock<ScriptedDialog>>()) {}

private:
    // script is declared before dialog, so get() runs before the pointer is moved into the dialog;
    // in the other order script would be null.
    explicit Scripted(std::unique_ptr<StrictMock<ScriptedDialog>> owned) : script(owned.get()), dialog(std::move(owned)) {}
};

// Compares filters by their specs in order, for example {"Images|*.png,*.jpg", "All|*.*"}.
MATCHER_P(FilterSpecsAre, specs, "")
{
    std::vector<std::string> actual;
    for (const dialog::FileFilter& filter : arg)
        actual.push_back(filter.GetFilterSpec());
    return actual == specs;
}

const dialog::FileFilter IMAGES("Images", "*.png,*.jpg", ',');

TEST(FileFilterTest, SpecsAndPatterns)
{
    EXPECT_EQ(dialog::FileFilter::ALL.GetName(), "All");
    EXPECT_EQ(dialog::FileFilter::ALL.GetPattern(), "*.*");
    EXPECT_EQ(dialog::FileFilter::ALL.GetFilterSpec(), "All|*.*");
    EXPECT_EQ(IMAGES.GetFilterSpec(), "Images|*.png,*.jpg");
    EXPECT_THAT(IMAGES.GetPatternVector(), ElementsAre("*.png", "*.jpg"));

    // Empty pieces between delimiters are dropped, so the leading, doubled and trailing ';' leave
    // two patterns.
    dialog::FileFilter sloppy("Scans", ";*.ply;;*.tesk;", ';');
    EXPECT_THAT(sloppy.GetPatternVector(), ElementsAre("*.ply", "*.tesk"));
    sloppy.SetDelimiter(',');
    // With ',' as delimiter the text holds no delimiter and stays one pattern, semicolons
    // included.
    EXPECT_THAT(sloppy.GetPatternVector(), ElementsAre(";*.ply;;*.tesk;"));
    EXPECT_TRUE(dialog::FileFilter("None", ",,", ',').GetPatternVector().empty());
}

TEST(FileDialogTest, NewOpenDialogPicksFoldersUntilToldOtherwise)
{
    Scripted<dialog::OpenDialog> s;
    EXPECT_TRUE(s.dialog.IsPickFoldersEnabled());
    // Both defaults are on, so Show below goes to the directory dialog.
    EXPECT_TRUE(s.dialog.IsMultiselectEnabled());
    s.dialog.SetTitle("Pick");

    EXPECT_CALL(*s.script, GetPathFromDirectorySelectionDialog(std::wstring(L"Pick"), "/start"))
        .WillOnce(Return(std::optional<std::string>("/data/scans")));
    EXPECT_TRUE(s.dialog.Show("/start"));
    EXPECT_THAT(s.dialog.GetFileNames(), ElementsAre("/data/scans"));

    // Cancelling forgets the former choice.
    EXPECT_CALL(*s.script, GetPathFromDirectorySelectionDialog(_, _)).WillOnce(Return(std::nullopt));
    EXPECT_FALSE(s.dialog.Show("/start"));
    EXPECT_TRUE(s.dialog.GetFileNames().empty());
}

TEST(FileDialogTest, OpenDialogSelectsFiles)
{
    Scripted<dialog::OpenDialog> s;
    s.dialog.SetPickFoldersEnabled(false);
    s.dialog.SetFilters({IMAGES, dialog::FileFilter::ALL});
    const std::vector<std::string> specs{"Images|*.png,*.jpg", "All|*.*"};

    // An unset title arrives as empty wide text, multiselect is on by default, and the default
    // path is passed as given.
    EXPECT_CALL(*s.script, GetPathsFromFileSelectionDialog(std::wstring(), FilterSpecsAre(specs), true, "C:\\in"))
        .WillOnce(Return(std::vector<std::string>{"C:\\a.ply", "C:\\b.ply"}));
    EXPECT_TRUE(s.dialog.Show("C:\\in"));
    EXPECT_THAT(s.dialog.GetFileNames(), ElementsAre("C:\\a.ply", "C:\\b.ply"));

    s.dialog.SetMultiselectEnabled(false);
    EXPECT_FALSE(s.dialog.IsMultiselectEnabled());
    // An empty list counts as a cancel: Show gives false and the earlier names are cleared.
    EXPECT_CALL(*s.script, GetPathsFromFileSelectionDialog(_, _, false, ""))
        .WillOnce(Return(std::vector<std::string>{}));
    EXPECT_FALSE(s.dialog.Show(""));
    EXPECT_TRUE(s.dialog.GetFileNames().empty());
}

TEST(FileDialogTest, SaveDialogIgnoresTheDefaultPathAndKeepsNameOnCancel)
{
    Scripted<dialog::SaveDialog> s;
    EXPECT_FALSE(s.dialog.IsOverwritePromptEnabled());
    EXPECT_EQ(s.dialog.GetFileName(), "");
    s.dialog.SetOverwritePromptEnabled(true);
    s.dialog.SetFilters({IMAGES});

    // Scripted for two calls, a choice and then a cancel; a third call would fail the strict mock.
    // The default path arrives empty whatever Show was given.
    EXPECT_CALL(*s.script, GetPathFromFileSaveDialog(std::wstring(), FilterSpecsAre(std::vector<std::string>{
                                                                         "Images|*.png,*.jpg"}),
                                                     true, ""))
        .WillOnce(Return(std::optional<std::string>("/out/picture.png")))
        .WillOnce(Return(std::nullopt));
    EXPECT_TRUE(s.dialog.Show("/not/passed/on"));
    EXPECT_EQ(s.dialog.GetFileName(), "/out/picture.png");
    EXPECT_FALSE(s.dialog.Show("/not/passed/on"));
    // Unlike OpenDialog's cleared list, a cancel here leaves the former name.
    EXPECT_EQ(s.dialog.GetFileName(), "/out/picture.png");
}

TEST(FileDialogTest, TitleIsKeptAsWideText)
{
    Scripted<dialog::OpenDialog> s;
    // The expected literal holds U+1F600 as one unit where wchar_t has 32 bits and as a surrogate
    // pair where it has 16, so the check passes on both.
    const std::string title = "Öffnen – 開く \xF0\x9F\x98\x80"; // the last is U+1F600, outside the BMP
    s.dialog.SetTitle(title);
    EXPECT_EQ(s.dialog.GetTitle(), title);

    EXPECT_CALL(*s.script, GetPathFromDirectorySelectionDialog(std::wstring(L"Öffnen – 開く \U0001F600"), ""))
        .WillOnce(Return(std::nullopt));
    s.dialog.Show("");

    // Invalid UTF-8 (a lone continuation byte, an overlong slash, a cut sequence) is refused.
    for (const char* bad : {"a\x80", "\xC0\xAF", "\xE2\x82"}) {
        try {
            s.dialog.SetTitle(bad);
            ADD_FAILURE() << "no exception";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
    }
    // A refused title leaves the former one in place.
    EXPECT_EQ(s.dialog.GetTitle(), title);
}

// Makes the protected GetCombinedFilterWildcard callable and keeps OpenDialog's constructors.
class WildcardDialog : public dialog::OpenDialog
{
public:
    using OpenDialog::GetCombinedFilterWildcard;
    using OpenDialog::OpenDialog;
};

TEST(FileDialogTest, FiltersCombineIntoOneWildcard)
{
    WildcardDialog dialog(std::make_unique<StrictMock<ScriptedDialog>>());
    EXPECT_EQ(dialog.GetCombinedFilterWildcard(), "");
    dialog.SetFilters({dialog::FileFilter::ALL, IMAGES});
    EXPECT_EQ(dialog.GetFilters().size(), 2u);
    // The specs are joined with "|" in filter order; no filters give empty text.
    EXPECT_EQ(dialog.GetCombinedFilterWildcard(), "All|*.*|Images|*.png,*.jpg");
    dialog.ResetFilters();
    EXPECT_TRUE(dialog.GetFilters().empty());
    EXPECT_EQ(dialog.GetCombinedFilterWildcard(), "");
}

TEST(FileDialogTest, DialogWithoutImplementationRefuses)
{
    auto recorder = std::make_shared<kitbase_test::RecordingHandler>();
    ulog::InstallHandler(recorder);
    // With a null implementation, Show returns false and logs once, with the dialog's own name as
    // caller.
    dialog::OpenDialog open(nullptr);
    dialog::SaveDialog save(nullptr);
    EXPECT_FALSE(open.Show("/x"));
    EXPECT_FALSE(save.Show("/x"));
    // Uninstalled before the messages are read, so nothing logged later is counted.
    ulog::UninstallHandler(recorder);
    const auto messages = recorder->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].caller, "dialog::OpenDialog::Show");
    EXPECT_EQ(messages[1].caller, "dialog::SaveDialog::Show");
}

} // namespace
