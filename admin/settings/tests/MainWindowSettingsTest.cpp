// The statistics, log-file and archive settings opened from the main window
// as the program plugs them in: OK writes only into the tool settings the
// main window saves, Cancel changes nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "admin/AdminResourceIds.h"
#include "admin/CDlgMain.h"
#include "admin/settings/CDlgLogFilesSettings.h"
#include "admin/settings/CDlgSettingsArchive.h"
#include "admin/settings/CDlgStatsSettings.h"
#include "admin/settings/SettingsDialogs.h"
#include "admin/settings/tests/SettingsTestSupport.h"
#include "admin/tests/support/MainWindowDriver.h"
#include "base/KvMemoryArchive.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/Module.h"

namespace {

// Serializes the tool settings into memory; equal strings mean that no setting changed, which is
// how Cancel is checked.
std::string Bytes(const CToolsFileSettings& tools)
{
    KvMemoryArchive archive;
    tools.Save(archive);
    return std::string(reinterpret_cast<const char*>(archive.GetData()), archive.GetSize());
}

// One settings command: the template its dialog must have, the days edit that is filled in, the
// text typed, a getter for the setting it drives and the value expected after OK.
struct Case {
    int command;
    int templateId;
    int edit;             // an edit of the dialog
    const char* text;     // typed into it
    std::function<int(const CToolsFileSettings&)> value;  // the setting it changes
    int changed;
};

}  // namespace

using MainWindowSettingsTest = AdminFixture;

TEST_F(MainWindowSettingsTest, OkWritesOnlyTheCopiesTheMainWindowSavesAndCancelNothing)
{
    const Case cases[] = {
        {ID_STATISTICS, CDlgStatsSettings::kTemplateId, CDlgStatsSettings::kDays, "45",
         [](const CToolsFileSettings& t) { return t.GetStatisticsDaysToKeep(); }, 45},
        {ID_LOG_FILES, CDlgLogFilesSettings::kTemplateId, CDlgLogFilesSettings::kDays, "21",
         [](const CToolsFileSettings& t) { return t.GetLogDaysToKeep(); }, 21},
        {ID_ARCHIVE, CDlgSettingsArchive::kTemplateId, CDlgSettingsArchive::kDays, "90",
         [](const CToolsFileSettings& t) { return t.GetArchiveDaysToKeep(); }, 90},
    };
    PlugInSettingsDialogs(m_dialogs);
    CDlgMain window;
    window.show();
    // Saving first writes the settings file, so its bytes can show later that OK alone never
    // rewrites it.
    window.SaveRules();
    const std::string file = ReadBytes(SettingsPath());
    ASSERT_FALSE(file.empty());
    const CToolsFileSettings& tools = window.Settings().GetToolsSettings();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared for each command, so the modified flag seen after OK comes from that command
        // alone.
        window.SetModified(false);
        // Cancel runs first, so before holds the earlier commands' OK values and none of this
        // command's.
        for (int button : {IDCANCEL, IDOK}) {
            const std::string before = Bytes(tools);
            int shown = 0;
            // The handler records which template was shown, checks that the dialog has no parent
            // widget, types the value and presses the button under test.
            KvTestUi().modalHandler = [&](QDialog& dialog) {
                auto& settings = dynamic_cast<KvDialog&>(dialog);
                shown = settings.TemplateId();
                EXPECT_EQ(settings.parentWidget(), nullptr);
                settings.item<QLineEdit>(c.edit)->setText(c.text);
                settings.item<QPushButton>(button)->click();
            };
            ASSERT_TRUE(Trigger(window, c.command));
            EXPECT_EQ(shown, c.templateId);
            if (button == IDCANCEL) {
                EXPECT_EQ(Bytes(tools), before);
                EXPECT_FALSE(window.IsModified());
            } else {
                EXPECT_EQ(c.value(tools), c.changed);
                EXPECT_TRUE(window.IsModified());
            }
        }
        EXPECT_EQ(ReadBytes(SettingsPath()), file) << "nothing reaches settings.dat before the save";
    }

    // Only this save writes the file; reloading it shows that all three values, 45, 21 and 90,
    // survived.
    window.SaveRules();
    CSettingsRules saved(KV_THIS_MODULE);
    ASSERT_EQ(saved.Load(), CSettingsRules::LoadResult::Loaded);
    for (const Case& c : cases)
        EXPECT_EQ(c.value(saved.GetToolsSettings()), c.changed) << c.command;
    window.close();
}
