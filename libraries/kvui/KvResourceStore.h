// The program's resources by type and number. The current resource module
// (a language module, when one is loaded) is asked first; what it lacks or
// cannot give comes from the program's own pack, compiled into the program.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "libraries/kvui/KvResourceRoot.h"

class KvResourceStore {
public:
    static KvResourceStore& Instance();

    // The program's own pack, e.g. ":/kvres/admin".
    void SetBuiltInRoot(const QString& root);
    // The current resource module's root; empty for none.
    void SetModuleRoot(const QString& root);
    const QString& ModuleRoot() const { return m_module.Root(); }

    // Each returns the empty value (empty text, null image, no spec) when
    // neither the module nor the pack has the entry.
    QString String(int id) const;
    QByteArray Text(int id) const;
    QImage Bitmap(int id) const;
    QIcon Icon(int id) const;
    std::optional<KvMenuSpec> Menu(int id) const;
    std::optional<KvToolbarSpec> Toolbar(int id) const;
    std::optional<std::vector<KvAccelerator>> Accelerators(int id) const;
    std::optional<KvDialogTexts> Dialog(int id) const;
    // A dialog text (control 0: the caption), or `fallback`.
    QString DialogText(int dialogId, int controlId, const QString& fallback) const;

private:
    KvResourceStore() = default;

    template <typename T>
    std::optional<T> Find(std::optional<T> (KvResourceRoot::*get)(int) const, int id) const;

    KvResourceRoot m_module;
    KvResourceRoot m_builtIn;
};

// Shorthand for the program's string resource `id`.
inline QString KvString(int id) { return KvResourceStore::Instance().String(id); }
