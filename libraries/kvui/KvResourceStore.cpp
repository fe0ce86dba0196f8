/*
 * Serves resources from two KvResourceRoot objects, the current module and the built-in pack, and
 * asks the module first for each type through Find. Setting a root replaces that object whole, so
 * its cached strings and dialogs start afresh.
 */
#include "libraries/kvui/KvResourceStore.h"

#include <QPixmap>

#include "libraries/kvui/KvUiTexts.h"

KvResourceStore& KvResourceStore::Instance()
{
    static KvResourceStore store;
    return store;
}

// Qt's own dialogs speak the language of the resources in use.
void KvResourceStore::SetBuiltInRoot(const QString& root)
{
    m_builtIn = KvResourceRoot(root);
    // This runs after the assignment because the language is read back through this store.
    KvFollowUiLanguage();
}

void KvResourceStore::SetModuleRoot(const QString& root)
{
    m_module = KvResourceRoot(root);
    KvFollowUiLanguage();
}

template <typename T>
std::optional<T> KvResourceStore::Find(std::optional<T> (KvResourceRoot::*get)(int) const, int id) const
{
    // Any present result from the module wins, whatever it holds; the pack is asked only when the
    // module gives none.
    if (std::optional<T> found = (m_module.*get)(id))
        return found;
    return (m_builtIn.*get)(id);
}

QString KvResourceStore::String(int id) const { return Find(&KvResourceRoot::String, id).value_or(QString()); }

QByteArray KvResourceStore::Text(int id) const { return Find(&KvResourceRoot::Text, id).value_or(QByteArray()); }

QImage KvResourceStore::Bitmap(int id) const { return Find(&KvResourceRoot::Bitmap, id).value_or(QImage()); }

QIcon KvResourceStore::Icon(int id) const
{
    const std::optional<QImage> image = Find(&KvResourceRoot::Icon, id);
    return image ? QIcon(QPixmap::fromImage(*image)) : QIcon();
}

std::optional<KvMenuSpec> KvResourceStore::Menu(int id) const { return Find(&KvResourceRoot::Menu, id); }

std::optional<KvToolbarSpec> KvResourceStore::Toolbar(int id) const { return Find(&KvResourceRoot::Toolbar, id); }

std::optional<std::vector<KvAccelerator>> KvResourceStore::Accelerators(int id) const
{
    return Find(&KvResourceRoot::Accelerators, id);
}

std::optional<KvDialogTexts> KvResourceStore::Dialog(int id) const { return Find(&KvResourceRoot::Dialog, id); }

QString KvResourceStore::DialogText(int dialogId, int controlId, const QString& fallback) const
{
    // The fallback works per control rather than per dialog: a module dialog with an empty
    // caption, or without a given control, falls through to the pack's dialog for that one text.
    for (const KvResourceRoot* root : {&m_module, &m_builtIn}) {
        const std::optional<KvDialogTexts> texts = root->Dialog(dialogId);
        if (!texts)
            continue;
        if (controlId == 0 && !texts->caption.isEmpty())
            return texts->caption;
        const auto found = texts->controls.find(controlId);
        if (controlId != 0 && found != texts->controls.end())
            return found->second;
    }
    return fallback;
}
