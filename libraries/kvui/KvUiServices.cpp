#include "libraries/kvui/KvUiServices.h"

#include "libraries/kvui/KvDesktopUi.h"
#include "libraries/kvui/KvQtText.h"

namespace {

KvUiServices* g_services = nullptr;

}  // namespace

KvUiServices& KvUi()
{
    static KvDesktopUi desktop;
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

void InstallKvMessageBoxHook()
{
    Platform::SetMessageBoxHook([](const char* text, const char* caption, UINT style) {
        return KvMessageBox(QStringFromAnsi(std::string_view(text ? text : "")),
                            style, QStringFromAnsi(std::string_view(caption ? caption : "")));
    });
}
