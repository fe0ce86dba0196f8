// The resources of one pack or module under one resource path, by type and
// number:
//   strings.txt            id<TAB>text per line, UTF-8 (escapes: \n, \t, \\, \")
//   txt/<id>.txt           a text page, raw bytes
//   bitmap/<id>.png        a picture (lossless, so mask colours stay exact)
//   icon/<id>.png          an icon
//   menu/<id>.json         {"items": [{"text", "items": [...]}, {"id", "text"}, {"separator": true}]}
//   toolbar/<id>.json      {"imageWidth", "imageHeight", "items": [id or 0, ...]}
//   accelerators/<id>.json [{"key": "Ctrl+S", "id": 32940}, ...]
//   dialog/<id>.json       {"caption", "controls": {"<id>": "text"}}
// A missing entry is no error; an entry that cannot be read is logged and
// counts as missing.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonDocument>
#include <QString>
#include <map>
#include <optional>

#include "libraries/kvui/KvResourceSpecs.h"

class KvResourceRoot {
public:
    explicit KvResourceRoot(QString root = QString());

    const QString& Root() const { return m_root; }
    bool IsEmpty() const { return m_root.isEmpty(); }

    std::optional<QString> String(int id) const;
    std::optional<QByteArray> Text(int id) const;
    std::optional<QImage> Bitmap(int id) const;
    std::optional<QImage> Icon(int id) const;
    std::optional<KvMenuSpec> Menu(int id) const;
    std::optional<KvToolbarSpec> Toolbar(int id) const;
    std::optional<std::vector<KvAccelerator>> Accelerators(int id) const;
    std::optional<KvDialogTexts> Dialog(int id) const;

    // Parses a string table; bad lines are logged (with `origin`) and skipped.
    static std::map<int, QString> ParseStringTable(const QByteArray& bytes, const QString& origin);

private:
    std::optional<QByteArray> Read(const QString& relative) const;
    std::optional<QImage> Picture(const QString& folder, int id) const;
    // A JSON entry; `origin` names it for the log.
    std::optional<QJsonDocument> ReadJson(const QString& folder, int id, QString& origin) const;

    std::optional<KvDialogTexts> ReadDialog(int id) const;

    QString m_root;
    // Read once: a dialog asks for the text of each of its controls.
    mutable std::optional<std::map<int, QString>> m_strings;
    mutable std::map<int, std::optional<KvDialogTexts>> m_dialogs;
};
