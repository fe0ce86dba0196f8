/*
 * Loads the first usable resource module of a list and answers resource requests from it. Each
 * name is tried next to the program, then by itself in the working folder; the first that loads
 * sets the image, its KvResourceRoot and the path. If none loads, Load raises.
 */
#include "libraries/kvui/KvResourceModule.h"

#include <QFileInfo>
#include <QPixmap>

#include "base/KvException.h"
#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvUiLog.h"

KvResourceModule::KvResourceModule(const char* modules) : KvResourceModule(CStrVectorT<>(modules, ";", true)) {}

KvResourceModule::KvResourceModule(const CStrVectorT<>& modules) { Load(modules); }

KvResourceModule::~KvResourceModule() = default;

bool KvResourceModule::TryLoad(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    // A missing file was skipped quietly above, while a damaged one is logged here and the next
    // name is tried.
    if (!m_image.Load(path)) {
        KvUiLogError(m_image.ErrorText());
        return false;
    }
    m_root = KvResourceRoot(m_image.Root());
    m_path = path;
    return true;
}

void KvResourceModule::Load(const CStrVectorT<>& modules)
{
    const KvFsPathA folder = GetModulePath(nullptr).GetFolder();
    for (const CStringA& name : modules)
        if (TryLoad(QStringFromAnsiPath(folder.Combine(name))))
            return;
    // Data files have no system search path: a bare name is looked for in
    // the working folder.
    for (const CStringA& name : modules)
        if (TryLoad(QStringFromAnsiPath(name)))
            return;
    throw Error::KvExceptionText(StrFormat("Failed to load resource from modules: '%s'", modules.Join(", ")), nullptr,
                                 0);
}

QIcon KvResourceModule::LoadIcon(int id) const
{
    const std::optional<QImage> image = m_root.Icon(id);
    return image ? QIcon(QPixmap::fromImage(*image)) : QIcon();
}

QImage KvResourceModule::LoadBitmap(int id) const { return m_root.Bitmap(id).value_or(QImage()); }

std::optional<KvMenuSpec> KvResourceModule::LoadMenu(int id) const { return m_root.Menu(id); }

CStringA KvResourceModule::LoadString(int id) const
{
    const std::optional<QString> text = m_root.String(id);
    // Strings are held as Qt text and handed back through the code-page conversion; a missing id
    // gives an empty string.
    return text ? AnsiFromQString(*text) : CStringA();
}
