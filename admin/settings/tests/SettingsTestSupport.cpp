/*
 * Shared checks for the settings dialogs: ExpectControls finds each control by id and compares its
 * text when one is given, ExpectLabels requires each text on some label, and ExpectPicture saves a
 * screenshot that must not be blank.
 */
#include "admin/settings/tests/SettingsTestSupport.h"

#include <QLabel>

#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvDataExchange.h"
#include "libraries/kvui/testing/KvScreenshot.h"

void ExpectControls(const QWidget& window, std::initializer_list<ControlText> controls)
{
    for (const ControlText& control : controls) {
        const QWidget* found = KvFindControl(&window, control.id);
        // ASSERT returns from this function only: the later controls go unchecked, but the test
        // goes on.
        ASSERT_NE(found, nullptr) << control.id;
        if (control.text) {
            EXPECT_EQ(KvControlText(found), U(control.text)) << control.id;
        }
    }
}

void ExpectLabels(const QWidget& window, std::initializer_list<const char*> texts)
{
    for (const char* text : texts) {
        bool shown = false;
        for (const QLabel* label : window.findChildren<QLabel*>())
            shown |= label->text() == U(text);
        EXPECT_TRUE(shown) << text;
    }
}

void ExpectPicture(QWidget& window, const QString& name)
{
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&window, name))) << name.toStdString();
}
