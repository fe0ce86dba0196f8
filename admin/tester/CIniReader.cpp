/*
 * Reads and writes single values in one INI file by section and key. Each call opens the file
 * afresh through QSettings in INI format under the key "section/key", converting between narrow
 * CStringA text and QString. No state is kept apart from the path.
 */
#include "admin/tester/CIniReader.h"

#include <QSettings>

#include "libraries/kvui/KvQtText.h"

namespace {

QString Key(const CStringA& section, const CStringA& key)
{
    return QStringFromAnsi(section) + u'/' + QStringFromAnsi(key);
}

}  // namespace

CStringA CIniReader::GetString(const CStringA& section, const CStringA& key) const
{
    const QSettings file(QStringFromAnsiPath(m_path), QSettings::IniFormat);
    const QVariant value = file.value(Key(section, key));
    // An unquoted value with commas reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return AnsiFromQString(value.toStringList().join(u','));
    return AnsiFromQString(value.toString());
}

void CIniReader::WriteString(const CStringA& section, const CStringA& key, const CStringA& value) const
{
    QSettings file(QStringFromAnsiPath(m_path), QSettings::IniFormat);
    file.setValue(Key(section, key), QStringFromAnsi(value));
    // Syncing at once lets a GetString made right afterwards see the value.
    file.sync();
}
