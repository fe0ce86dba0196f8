// What the tests of the footer preview and the rule tester share: a
// recording HTML view, a scripted user picker, the test directory over the
// LDIF backend, the test templates, and the program's own resources.
#pragma once

#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "admin/preview/IExplorer.h"
#include "admin/preview/UserPicker.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvToolBar2.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/testing/KvMnemonicCheck.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "libraries/kvui/testing/KvTestPrinters.h"
#include "platform/adsi/DirectoryBackends.h"
#include "platform/adsi/LdifBackend.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/Guid.h"

namespace AdminTest {

inline const std::string kData = KV_ADMIN_TEST_DATA;

// A template of tests/data/templates (an ASCII path).
inline CStringA Template(const char* name) { return CStringA((kData + "/templates/" + name).c_str()); }

inline constexpr const char* kAnnaPath = "LDAP://CN=Anna Nowak,OU=Users,DC=corp,DC=example";
inline constexpr const char* kLukaszPath = "LDAP://CN=\xA3ukasz W\xF3jcik,OU=Users,DC=corp,DC=example";
inline constexpr const char* kEwaPath = "LDAP://CN=Ewa Kowal,OU=Users,DC=corp,DC=example";

// Remembers what the dialogs asked their HTML view to show.
class RecordingExplorer : public IExplorer {
public:
    explicit RecordingExplorer(QWidget* parent) : m_widget(new QWidget(parent)) {}
    QWidget* Widget() override { return m_widget; }
    void Navigate(const QUrl& url) override { navigations.push_back(url); }
    void WriteDocument(const QString& html, const QUrl& base) override { documents.emplace_back(html, base); }

    std::vector<QUrl> navigations;
    std::vector<std::pair<QString, QUrl>> documents;

private:
    QWidget* m_widget;
};

// Dialogs made while this lives get recording views; Last() is the newest.
class RecordingViews {
public:
    RecordingViews()
    {
        m_previous = SetExplorerFactory([this](QWidget* parent) -> std::unique_ptr<IExplorer> {
            auto view = std::make_unique<RecordingExplorer>(parent);
            m_last = view.get();
            return view;
        });
    }
    ~RecordingViews() { SetExplorerFactory(std::move(m_previous)); }
    RecordingViews(const RecordingViews&) = delete;
    RecordingViews& operator=(const RecordingViews&) = delete;

    RecordingExplorer& Last() const { return *m_last; }

private:
    ExplorerFactory m_previous;
    RecordingExplorer* m_last = nullptr;
};

// The directory user picker, answered from a script.
class ScriptedPicker {
public:
    ScriptedPicker()
    {
        SetUserPicker([this](QWidget*, std::vector<CStringA>& adsPaths) {
            ++shown;
            adsPaths = paths;
            return confirm;
        });
    }
    ~ScriptedPicker() { SetUserPicker(nullptr); }
    ScriptedPicker(const ScriptedPicker&) = delete;
    ScriptedPicker& operator=(const ScriptedPicker&) = delete;

    bool confirm = true;
    std::vector<CStringA> paths;
    int shown = 0;
};

// Every directory lookup answers from `ldif` (the test directory unless
// another file is given) while this lives.
class LdifTestDirectory {
public:
    explicit LdifTestDirectory(const std::string& ldif = kData + "/directory.ldif")
    {
        Adsi::LdifBackendOptions options;
        options.file = ldif;
        options.baseDn = "DC=corp,DC=example";
        options.domainDnsName = "corp.example";
        Adsi::SetDirectoryBackendForTests(std::make_shared<Adsi::LdifBackend>(options));
    }
    ~LdifTestDirectory() { Adsi::SetDirectoryBackendForTests(nullptr); }
    LdifTestDirectory(const LdifTestDirectory&) = delete;
    LdifTestDirectory& operator=(const LdifTestDirectory&) = delete;
};

// The user's application-data folder ($XDG_CONFIG_HOME) is a fresh folder
// while this lives, so what the dialogs keep there stays out of the home.
class PrivateConfigFolder {
public:
    PrivateConfigFolder()
    {
        if (const char* saved = getenv("XDG_CONFIG_HOME"))
            m_saved = saved;
        setenv("XDG_CONFIG_HOME", m_folder.path().toUtf8().constData(), 1);
    }
    ~PrivateConfigFolder()
    {
        if (m_saved)
            setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    PrivateConfigFolder(const PrivateConfigFolder&) = delete;
    PrivateConfigFolder& operator=(const PrivateConfigFolder&) = delete;

    std::string Path() const { return m_folder.path().toStdString(); }

private:
    QTemporaryDir m_folder;
    std::optional<std::string> m_saved;
};

// New GUIDs are {00000001-0000-0000-0000-000000000000}, {00000002-...}, ...
// while this lives.
class CountedGuids {
public:
    CountedGuids()
    {
        Platform::SetGuidGeneratorForTests([this] { return GUID{++m_count, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}; });
    }
    ~CountedGuids() { Platform::SetGuidGeneratorForTests(nullptr); }
    CountedGuids(const CountedGuids&) = delete;
    CountedGuids& operator=(const CountedGuids&) = delete;

private:
    uint32_t m_count = 0;
};

// The administration program's own Polish resources, and message boxes
// answered and recorded by the scripted UI.
inline void UseProgramResources()
{
    KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
    KvResourceStore::Instance().SetModuleRoot(QString());
    KvTestUi().Reset();
}

// The toolbar action of a command, or null.
inline QAction* ToolAction(const QWidget& dialog, int command)
{
    const auto* toolbar = dialog.findChild<KvToolBar2*>(QStringLiteral("toolbar"));
    return toolbar ? toolbar->CommandAction(command) : nullptr;
}

// The dialog's controls share no key, each toolbar button has one, and
// Alt with the key of a view button (typed in `field`) shows that view.
inline void ExpectKeysOfTheirOwn(QWidget& dialog, QWidget* field, const std::vector<std::pair<int, QWidget*>>& views)
{
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(KvMnemonicClashes(&dialog), QStringList());
    const auto* toolbar = dialog.findChild<KvToolBar2*>(QStringLiteral("toolbar"));
    ASSERT_NE(toolbar, nullptr);
    for (QAction* action : toolbar->actions())
        if (!action->isSeparator()) {
            EXPECT_FALSE(KvMnemonicOf(action->iconText()).isNull()) << action->text().toStdString();
        }
    for (const auto& [command, view] : views) {
        const QChar key = KvMnemonicOf(toolbar->CommandAction(command)->iconText());
        field->setFocus();
        QTest::keyClick(field, Qt::Key(key.toUpper().unicode()), Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([view = view] { return view->isVisible(); }, 3000)) << command;
    }
}

}  // namespace AdminTest
