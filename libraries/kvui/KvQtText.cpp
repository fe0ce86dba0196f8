/*
 * Converts text and paths between Qt strings and the program's narrow code-page strings and wide
 * UTF-16 strings: narrow text passes through the Platform code-page routines, wide text is copied
 * unit for unit, and a narrow path is kept only when it converts back to the same name.
 */
#include "libraries/kvui/KvQtText.h"

#include "libraries/kvui/KvUiServices.h"
#include "libraries/kvui/KvUiTexts.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"

QString QStringFromAnsi(std::string_view text)
{
    const std::u16string wide = Platform::ToWide(text);
    return QStringFromWide(std::u16string_view(wide));
}

QString QStringFromAnsi(const CStringA& text) { return QStringFromAnsi(text.view()); }

QString QStringFromWide(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

QString QStringFromWide(const CStringW& text) { return QStringFromWide(text.view()); }

namespace {
// A view into the QString's own UTF-16 buffer; it lives only as long as that string, so each
// caller converts it at once.
std::u16string_view Units(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}
}  // namespace

CStringA AnsiFromQString(const QString& text) { return CStringA(Platform::ToNarrow(Units(text))); }

CStringW WideFromQString(const QString& text) { return CStringW(std::u16string(Units(text))); }

QString QStringFromAnsiPath(std::string_view ansiPath) { return QString::fromStdString(Platform::ToOsPath(ansiPath)); }

QString QStringFromAnsiPath(const CStringA& ansiPath) { return QStringFromAnsiPath(ansiPath.view()); }

std::optional<std::string> AnsiPathFromQString(const QString& osPath)
{
    const std::string os = osPath.toStdString();
    // A character the code page cannot hold comes back changed, so the round trip differs and no
    // narrow path is returned.
    std::string ansi = Platform::FromOsPath(os);
    if (Platform::ToOsPath(ansi) != os)
        return std::nullopt;
    return ansi;
}

std::optional<std::string> AnsiPathOrSay(const QString& osPath, QWidget* parent)
{
    std::optional<std::string> ansi = AnsiPathFromQString(osPath);
    if (!ansi)
        KvMessageBox(KvUiText(kIdsNameOutsideCodePage).arg(osPath, QString::number(GetACP())),
                     MB_OK | MB_ICONEXCLAMATION, QString(), parent);
    return ansi;
}
