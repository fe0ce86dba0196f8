// Text at the edge between the system's strings and Qt: narrow text is ANSI
// code-page bytes and converts through the project's code-page tables, wide
// text is UTF-16 and converts directly.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/CStringT.h"

class QWidget;

QString QStringFromAnsi(std::string_view text);
QString QStringFromAnsi(const CStringA& text);
QString QStringFromWide(std::u16string_view text);
QString QStringFromWide(const CStringW& text);

CStringA AnsiFromQString(const QString& text);
CStringW WideFromQString(const QString& text);

// Paths: a narrow path names a file through the code page, Qt names it the
// way the file system does.
QString QStringFromAnsiPath(std::string_view ansiPath);
QString QStringFromAnsiPath(const CStringA& ansiPath);
// Nothing when the code page cannot hold the name: the narrow path would
// name another file.
std::optional<std::string> AnsiPathFromQString(const QString& osPath);
// The same for a path a person chose; when the code page cannot hold it, a
// box says so (the exclamation icon, OK) and nothing is returned.
std::optional<std::string> AnsiPathOrSay(const QString& osPath, QWidget* parent);
