/*
 * The picture page splits the image's source into a local path or a web address, picked by two
 * radio buttons, and also edits the tooltip and the surrounding hyperlink. Reading sorts the
 * source with IsWebSource and turns file addresses into plain paths; browsing fills the local path
 * and warns about files on network shares. On OK the active radio's address, trimmed, becomes the
 * new source, and only changed fields are written to the image. The hyperlink is not written here
 * but returned by GetHyperlink.
 */
#include "htmleditor/ui/PropPagePictureGeneral.h"

#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>

#include "htmleditor/ui/EditBrowseCtrl.h"
#include "htmleditor/ui/PictureFiles.h"
#include "htmleditor/ui/WebAddress.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace UI {

namespace {

constexpr int kIdsReadFailed = 124;
constexpr int kIdsNoSource = 126;
constexpr int kIdsWriteFailed = 127;
constexpr int kIdsNetworkFile = 328;

// Addresses the page shows as they are: web, secure web, file transfer, and
// Windows network paths.
bool IsWebSource(const CStringA& source)
{
    return HasWebScheme(source) || source.view().starts_with("\\\\");
}

// "file:///srv/logo.png" -> "/srv/logo.png"; "file://server/share/x" ->
// "//server/share/x". The wrapper gives file addresses decoded already.
CStringA LocalPath(const CStringA& source)
{
    // Anything not starting with "file:", in any case, is returned unchanged; "file:img.png"
    // becomes "img.png".
    if (source.GetLength() < 5 || CStringA(source.Left(5)).CompareNoCase("file:") != 0)
        return source;
    CStringA rest = source.Mid(5);
    if (!rest.view().starts_with("//"))
        return rest;
    rest = rest.Mid(2);
    if (CStringA(rest.Left(10)).CompareNoCase("localhost/") == 0)
        return rest.Mid(9);
    return rest.view().starts_with("/") ? rest : "//" + rest;
}

}  // namespace

CPropPagePictureGeneral::CPropPagePictureGeneral(KvPropSheet* sheet, const Html::CHtmlImage& image,
                                                 const CStringA& hyperlink)
    : CElementPropPage(sheet, kTemplateId, "General", 200, 161), m_image(image), m_hyperlink(hyperlink)
{
    if (m_hyperlink.Trim().IsEmpty())
        m_hyperlink = "http://";
    place(new QRadioButton(QStringLiteral("&Local picture"), this), 1017, 7, 7, 186, 10);
    AddLabel("&Select image from disk:", 1027, 19, 21, 174)->setBuddy(AddBrowseEdit(1022, 19, 31, 174));
    place(new QRadioButton(QStringLiteral("&Web picture"), this), 1018, 7, 50, 186, 10);
    AddLabel("S&pecify URL:", 1028, 19, 64, 174)->setBuddy(AddEdit(1019, 19, 74, 174));
    AddLabel("&Tooltip:", -1, 7, 95, 186)->setBuddy(AddEdit(1003, 7, 105, 186));
    AddLabel("&Hyperlink:", -1, 7, 124, 186)->setBuddy(AddEdit(1042, 7, 134, 186));
    // Radio buttons sharing this parent exclude each other as Qt does by default; each click
    // re-reads the controls so m_source is current before the fields are enabled.
    for (int id : {1017, 1018})
        connectGuarded(item<QRadioButton>(id), &QRadioButton::clicked, [this](bool) {
            readFields();
            EnableSourceFields();
        });
    item<CEditBrowseCtrl>(1022)->SetBrowseHandler([this](int) { Browse(); });
}

CStringA CPropPagePictureGeneral::GetHyperlink() const
{
    CStringA hyperlink = m_hyperlink;
    return hyperlink.Trim();
}

void CPropPagePictureGeneral::onInitDialog()
{
    ReadElement(kIdsReadFailed, [this] {
        if (m_image.IsEmpty())
            return;
        const CStringA source = m_image.GetSrc();
        if (IsWebSource(source)) {
            m_source = WebPicture;
            m_webAddress = source;
        } else {
            m_source = LocalPicture;
            m_localPath = LocalPath(source);
        }
        m_tooltip = m_image.GetAlt();
    });
    item<CEditBrowseCtrl>(1022)->EnableFileBrowseButton();
    writeFields();
    readFields();
    EnableSourceFields();
}

void CPropPagePictureGeneral::exchangeFields(KvDataExchange& dx)
{
    DdxRadio(dx, {1017, 1018}, m_source);
    DdxText(dx, 1022, m_localPath);
    DdxText(dx, 1019, m_webAddress);
    DdxText(dx, 1003, m_tooltip);
    DdxText(dx, 1042, m_hyperlink);
}

void CPropPagePictureGeneral::EnableSourceFields()
{
    // The labels 1027 and 1028 follow their edits, which is why they were given ids.
    const bool local = m_source == LocalPicture;
    for (int id : {1022, 1027})
        item(id)->setEnabled(local);
    for (int id : {1019, 1028})
        item(id)->setEnabled(!local);
}

void CPropPagePictureGeneral::Browse()
{
    const QString chosen = BrowsePictureFile(this, item<QLineEdit>(1022)->text());
    if (chosen.isEmpty())
        return;
    // Reads the controls first so writeFields below does not overwrite the other edits with stale
    // members.
    readFields();
    const QString path = chosen.trimmed();
    m_localPath = AnsiFromQString(path);
    // Only a file chosen here is checked; a path typed by hand is not.
    if (QFileInfo::exists(path) && IsOnNetworkShare(path) &&
        KvMessageBox(KvString(kIdsNetworkFile), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, QString(), this) != IDYES)
        m_localPath.Empty();
    writeFields();
}

bool CPropPagePictureGeneral::OnApply()
{
    readFields();
    // Only the active radio's address is used; the other is kept but ignored.
    m_chosenSource = m_source == WebPicture ? m_webAddress : m_localPath;
    m_chosenSource.Trim();
    if (!HasAddress(m_chosenSource)) {
        KvMessageBox(KvString(kIdsNoSource), MB_OK | MB_ICONEXCLAMATION, QString(), this);
        return false;
    }
    const bool written = WriteElement(kIdsWriteFailed, [this] {
        if (m_image.IsEmpty())
            return;
        // Switching the radio alone also counts as a change to the source.
        if (Changed({1017, 1018, 1022, 1019}))
            m_image.SetSrc(m_chosenSource);
        if (Changed({1003}))
            m_image.SetAlt(m_tooltip);
    });
    return written && CElementPropPage::OnApply();
}

}  // namespace UI
