// A data-only resource module: a Qt binary resource file (.rcc) read into
// memory, checked from end to end, and only then made visible under its own
// root. Nothing in it is ever run. Qt trusts the offsets inside a resource
// image it is handed, so a damaged file is refused here, before Qt sees it.
#pragma once

#include <QByteArray>
#include <QString>

// True when every offset and length of the image stays inside it; otherwise
// false with the reason.
bool CheckRccImage(const QByteArray& image, QString* why);

class KvRccImage {
public:
    KvRccImage() = default;
    ~KvRccImage();
    KvRccImage(const KvRccImage&) = delete;
    KvRccImage& operator=(const KvRccImage&) = delete;

    // Reads and checks the file and registers it under a new root. False,
    // with the reason in ErrorText(), when the file is missing, unreadable
    // or damaged. Replaces what was loaded before.
    bool Load(const QString& path);
    void Unload();

    bool IsLoaded() const { return !m_root.isEmpty(); }
    // The resource path of the module's content, e.g. ":/kvmodule/3".
    QString Root() const { return m_root.isEmpty() ? QString() : ":" + m_root; }
    const QString& ErrorText() const { return m_error; }

private:
    QByteArray m_image;
    QString m_root;
    QString m_error;
};
