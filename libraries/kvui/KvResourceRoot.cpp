/*
 * Reads resources from a registered resource root by relative path: strings from one tab-separated
 * table, pictures as PNG files, and menus, toolbars, accelerator tables and dialog texts as JSON
 * files named by folder and id. Each getter returns nothing when the file is absent or malformed,
 * and a malformed file is logged with its path. The string table is parsed on first use and kept,
 * and each dialog result, found or not, is cached by id.
 */
#include "libraries/kvui/KvResourceRoot.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "libraries/kvui/KvUiLog.h"

namespace {

QString Unescape(QByteArrayView raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // A backslash turns a following n, t or r into newline, tab or carriage return and keeps
        // any other next character as itself, so two backslashes give one; a lone backslash at the
        // end stays. For example a, backslash, t, b decodes to a, a tab and b.
        if (c != '\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const char next = raw[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return QString::fromUtf8(out);
}

// A JSON document of the expected shape, or nothing (logged).
std::optional<QJsonDocument> ParseJson(const QByteArray& bytes, const QString& origin)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        KvUiLogError(QString("Resource %1 is damaged: %2 at offset %3").arg(origin, error.errorString()).arg(error.offset));
        return std::nullopt;
    }
    return document;
}

bool ParseMenuItems(const QJsonArray& array, std::vector<KvMenuItem>& items, int depth)
{
    // The top list is depth 0, so at most nine levels of menus parse; anything deeper rejects the
    // whole menu.
    if (depth > 8)
        return false;
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return false;
        const QJsonObject object = value.toObject();
        KvMenuItem item;
        item.separator = object.value("separator").toBool(false);
        item.text = object.value("text").toString();
        item.id = object.value("id").toInt(0);
        if (object.contains("items")) {
            if (!object.value("items").isArray() || !ParseMenuItems(object.value("items").toArray(), item.items, depth + 1))
                return false;
            // An entry with a submenu is a popup and its id is set to 0; any other entry that is
            // not a separator needs a positive id.
            item.popup = true;
            item.id = 0;
        } else if (!item.separator && item.id <= 0) {
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

}  // namespace

KvResourceRoot::KvResourceRoot(QString root) : m_root(std::move(root)) {}

std::optional<QByteArray> KvResourceRoot::Read(const QString& relative) const
{
    if (m_root.isEmpty())
        return std::nullopt;
    QFile file(m_root + "/" + relative);
    // An absent file is an ordinary miss and is not logged; only one that exists but will not open
    // is.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        KvUiLogError(QString("Cannot read resource %1: %2").arg(file.fileName(), file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

std::map<int, QString> KvResourceRoot::ParseStringTable(const QByteArray& bytes, const QString& origin)
{
    std::map<int, QString> table;
    int lineNumber = 0;
    for (QByteArray line : bytes.split('\n')) {
        ++lineNumber;
        // Strips the carriage return so files with CRLF line ends parse the same.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype tab = line.indexOf('\t');
        bool number = false;
        const int id = tab > 0 ? line.first(tab).toInt(&number) : 0;
        if (!number || id < 0 || id > 0xFFFF) {
            KvUiLogError(QString("Resource %1, line %2: no string number").arg(origin).arg(lineNumber));
            continue;
        }
        // A repeated number keeps the text of its last line.
        table[id] = Unescape(QByteArrayView(line).sliced(tab + 1));
    }
    return table;
}

std::optional<QString> KvResourceRoot::String(int id) const
{
    if (!m_strings) {
        const std::optional<QByteArray> bytes = Read("strings.txt");
        // A missing strings.txt caches an empty table, so the file is looked for only once.
        m_strings = bytes ? ParseStringTable(*bytes, m_root + "/strings.txt") : std::map<int, QString>();
    }
    const auto found = m_strings->find(id);
    if (found == m_strings->end())
        return std::nullopt;
    return found->second;
}

std::optional<QByteArray> KvResourceRoot::Text(int id) const { return Read(QString("txt/%1.txt").arg(id)); }

std::optional<QJsonDocument> KvResourceRoot::ReadJson(const QString& folder, int id, QString& origin) const
{
    const QString relative = QString("%1/%2.json").arg(folder).arg(id);
    // origin is filled before reading so callers can name the file in their own messages.
    origin = m_root + "/" + relative;
    const std::optional<QByteArray> bytes = Read(relative);
    return bytes ? ParseJson(*bytes, origin) : std::nullopt;
}

std::optional<QImage> KvResourceRoot::Picture(const QString& folder, int id) const
{
    const QString relative = QString("%1/%2.png").arg(folder).arg(id);
    const std::optional<QByteArray> bytes = Read(relative);
    if (!bytes)
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(*bytes, "PNG")) {
        KvUiLogError(QString("Resource %1/%2 is not a readable picture").arg(m_root, relative));
        return std::nullopt;
    }
    return image;
}

std::optional<QImage> KvResourceRoot::Bitmap(int id) const { return Picture("bitmap", id); }

std::optional<QImage> KvResourceRoot::Icon(int id) const { return Picture("icon", id); }

std::optional<KvMenuSpec> KvResourceRoot::Menu(int id) const
{
    QString origin;
    const std::optional<QJsonDocument> document = ReadJson("menu", id, origin);
    if (!document)
        return std::nullopt;
    KvMenuSpec menu;
    // A document without an items array reads as an empty list and gives a menu with no items.
    if (!document->isObject() || !ParseMenuItems(document->object().value("items").toArray(), menu.items, 0)) {
        KvUiLogError(QString("Resource %1 is not a menu").arg(origin));
        return std::nullopt;
    }
    return menu;
}

std::optional<KvToolbarSpec> KvResourceRoot::Toolbar(int id) const
{
    QString origin;
    const std::optional<QJsonDocument> document = ReadJson("toolbar", id, origin);
    if (!document)
        return std::nullopt;
    const QJsonObject object = document->object();
    KvToolbarSpec toolbar;
    toolbar.imageWidth = object.value("imageWidth").toInt(0);
    toolbar.imageHeight = object.value("imageHeight").toInt(0);
    bool good = document->isObject() && toolbar.imageWidth > 0 && toolbar.imageHeight > 0 &&
                object.value("items").isArray();
    for (const QJsonValue& item : object.value("items").toArray()) {
        // Each item must be a whole, non-negative number; toInt returns -1 for a fraction, which
        // fails. Items are still collected, but a single bad one discards the toolbar.
        good = good && item.isDouble() && item.toInt(-1) >= 0;
        toolbar.items.push_back(item.toInt());
    }
    if (!good) {
        KvUiLogError(QString("Resource %1 is not a toolbar").arg(origin));
        return std::nullopt;
    }
    return toolbar;
}

std::optional<std::vector<KvAccelerator>> KvResourceRoot::Accelerators(int id) const
{
    QString origin;
    const std::optional<QJsonDocument> document = ReadJson("accelerators", id, origin);
    if (!document)
        return std::nullopt;
    std::vector<KvAccelerator> table;
    bool good = document->isArray();
    for (const QJsonValue& value : document->array()) {
        const QJsonObject entry = value.toObject();
        // Keys are read in Qt's portable text form, such as Ctrl+S; an entry that is not an object
        // gives an empty key and spoils the table.
        KvAccelerator accelerator{QKeySequence::fromString(entry.value("key").toString(), QKeySequence::PortableText),
                                  entry.value("id").toInt(0)};
        good = good && !accelerator.key.isEmpty() && accelerator.id > 0;
        table.push_back(accelerator);
    }
    if (!good) {
        KvUiLogError(QString("Resource %1 is not an accelerator table").arg(origin));
        return std::nullopt;
    }
    return table;
}

std::optional<KvDialogTexts> KvResourceRoot::Dialog(int id) const
{
    auto found = m_dialogs.find(id);
    // Misses are cached too, so a missing or damaged dialog is read and logged only once per root
    // object.
    if (found == m_dialogs.end())
        found = m_dialogs.emplace(id, ReadDialog(id)).first;
    return found->second;
}

std::optional<KvDialogTexts> KvResourceRoot::ReadDialog(int id) const
{
    QString origin;
    const std::optional<QJsonDocument> document = ReadJson("dialog", id, origin);
    if (!document)
        return std::nullopt;
    if (!document->isObject()) {
        KvUiLogError(QString("Resource %1 is not a dialog").arg(origin));
        return std::nullopt;
    }
    KvDialogTexts texts;
    texts.caption = document->object().value("caption").toString();
    const QJsonObject controls = document->object().value("controls").toObject();
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        bool number = false;
        const int control = it.key().toInt(&number);
        // Control keys that are not decimal numbers are skipped without a message.
        if (number)
            texts.controls[control] = it.value().toString();
    }
    return texts;
}
