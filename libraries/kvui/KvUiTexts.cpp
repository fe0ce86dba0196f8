/*
 * Gives the library's texts from the resource store, with built-in English fallbacks, works out
 * the interface language from them, and keeps one Qt translator installed to match.
 * KvFollowUiLanguage remembers the language it last applied, so repeated calls after each root
 * change reload only when the language really changes.
 */
#include "libraries/kvui/KvUiTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "libraries/kvui/KvResourceRoot.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiLog.h"

namespace {

const char* EnglishText(int id)
{
    switch (id) {
    case kIdsUiLanguage: return "en";
    case kIdsButtonOk: return "OK";
    case kIdsButtonCancel: return "Cancel";
    case kIdsButtonYes: return "&Yes";
    case kIdsButtonNo: return "&No";
    case kIdsButtonBack: return "< &Back";
    case kIdsButtonNext: return "&Next >";
    case kIdsButtonFinish: return "Finish";
    case kIdsButtonApply: return "&Apply";
    case kIdsErrorCaption: return "Error";
    case kIdsCannotOpenAddress: return "The address %1 could not be opened.\n\n%2";
    case kIdsCannotOpenFolder: return "The folder %1 could not be opened.\n\n%2";
    case kIdsNoLauncher:
        return "The desktop's launcher xdg-open (package xdg-utils) is not installed, so no program can be "
               "started for it.";
    case kIdsLauncherFailed: return "The desktop has no program that opens it.";
    case kIdsNameOutsideCodePage:
        return "The name %1 holds characters that code page %2 of the settings cannot hold, so the server could "
               "not find it. Choose a file or folder whose name has only characters of that code page.";
    // Unknown ids give empty text, which KvUiText passes on as it is.
    default: return "";
    }
}

// Qt's translations in use, and for which language.
std::unique_ptr<QTranslator> g_qtTranslator;
QString g_translatedLanguage;

}  // namespace

QString KvUiText(int id)
{
    const QString text = KvResourceStore::Instance().String(id);
    // An empty string in the resources counts as missing, so it too falls back to English.
    return text.isEmpty() ? QString::fromUtf8(EnglishText(id)) : text;
}

QString KvUiLanguage()
{
    // A language module that names no language is the English one, the
    // only module the programs look for.
    const QString moduleRoot = KvResourceStore::Instance().ModuleRoot();
    // Asks the module alone, bypassing the store's pack fallback, so a module without a language
    // string is not given the pack's language.
    if (!moduleRoot.isEmpty() && !KvResourceRoot(moduleRoot).String(kIdsUiLanguage))
        return "en";
    return KvUiText(kIdsUiLanguage).trimmed().toLower();
}

void KvFollowUiLanguage()
{
    if (!QCoreApplication::instance())
        return;
    const QString language = KvUiLanguage();
    // Skips the reload when nothing changed; the first call compares against an empty code.
    if (language == g_translatedLanguage)
        return;
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator.get());
        g_qtTranslator.reset();
    }
    g_translatedLanguage = language;
    if (language == "en")
        return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // By this point the old translator is removed and the language recorded, so Qt stays English,
    // and a repeat call for this language does not retry.
    if (!translator->load("qtbase_" + language, folder)) {
        KvUiLogError(QString("Qt's translations qtbase_%1.qm are missing from %2: Qt's own dialogs stay in English")
                         .arg(language, folder));
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    g_qtTranslator = std::move(translator);
}
