#include "admin/tester/CIniReader.h"

#include <QSettings>

#include "libraries/kvui/KvQtText.h"
#include "platform/win32/FileSystem.h"

namespace {

QString OsPath(const CStringA& path) { return QString::fromStdString(Platform::ToOsPath(path.view())); }

QString Key(const CStringA& section, const CStringA& key)
{
    return QStringFromAnsi(section) + u'/' + QStringFromAnsi(key);
}

}  // namespace

CStringA CIniReader::GetString(const CStringA& section, const CStringA& key) const
{
    const QSettings file(OsPath(m_path), QSettings::IniFormat);
    const QVariant value = file.value(Key(section, key));
    // An unquoted value with commas reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return AnsiFromQString(value.toStringList().join(u','));
    return AnsiFromQString(value.toString());
}

void CIniReader::WriteString(const CStringA& section, const CStringA& key, const CStringA& value) const
{
    QSettings file(OsPath(m_path), QSettings::IniFormat);
    file.setValue(Key(section, key), QStringFromAnsi(value));
    file.sync();
}
