/*
 * Keeps the one replaceable services object behind KvUi, with a desktop form made on first use as
 * the fallback. The message-box, open-or-say and platform-hook helpers are built on KvUi, so all
 * of them follow whatever services are installed.
 */
#include "libraries/kvui/KvUiServices.h"

#include "libraries/kvui/KvDesktopUi.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvUiTexts.h"

namespace {

KvUiServices* g_services = nullptr;

}  // namespace

KvUiServices& KvUi()
{
    static KvDesktopUi desktop;
    // Installed services win, but the desktop form is still constructed on the first call.
    return g_services ? *g_services : desktop;
}

KvUiServices* SetKvUi(KvUiServices* services)
{
    KvUiServices* previous = g_services;
    g_services = services;
    return previous;
}

int KvMessageBox(const QString& text, UINT style, const QString& caption, QWidget* parent)
{
    return KvUi().MessageBox(parent, text, caption, style);
}

namespace {

bool SayWhenNotOpened(const KvOpenResult& result, int textId, const QString& what, QWidget* parent)
{
    if (result)
        return true;
    // %1 gets the address or folder and %2 the reason in a single arg call, so a "%" inside either
    // cannot be taken as a further placeholder.
    KvMessageBox(KvUiText(textId).arg(what, result.errorText), MB_OK | MB_ICONEXCLAMATION, QString(), parent);
    return false;
}

}  // namespace

bool KvOpenUrlOrSay(const QString& url, QWidget* parent)
{
    return SayWhenNotOpened(KvUi().OpenUrl(url), kIdsCannotOpenAddress, url, parent);
}

bool KvOpenFolderOrSay(const QString& path, QWidget* parent)
{
    return SayWhenNotOpened(KvUi().OpenFolder(path), kIdsCannotOpenFolder, path, parent);
}

void InstallKvMessageBoxHook()
{
    Platform::SetMessageBoxHook([](const char* text, const char* caption, UINT style) {
        // The base library's error boxes are captioned "Error"; the program
        // shows that caption in its own language.
        const std::string_view given(caption ? caption : "");
        return KvMessageBox(QStringFromAnsi(std::string_view(text ? text : "")), style,
                            given == "Error" ? KvUiText(kIdsErrorCaption) : QStringFromAnsi(given));
    });
}
