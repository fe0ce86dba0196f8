/*
 * Implements the picker's COM methods. DoModal runs a new dialog on the host's GUI thread and
 * keeps a copy of the chosen entity text in m_signCode. GetSignCode hands out further copies, and
 * FinalRelease frees the kept string.
 */
#include "htmleditor/support/SpecialCharacterPicker.h"

#include <QApplication>
#include <QThread>
#include <new>

#include "htmleditor/support/DlgCharacterPicker.h"

void CSpecialCharacterPicker::FinalRelease()
{
    SysFreeString(m_signCode);
    m_signCode = nullptr;
}

HRESULT CSpecialCharacterPicker::DoModal()
{
    // A window needs the host's widget application on its thread.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return E_UNEXPECTED;
    try {
        CDlgCharacterPicker dialog(QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return S_FALSE;
        const QString code = dialog.GetCode();
        // The previous choice is freed before allocating; if allocation fails, m_signCode stays
        // null.
        SysFreeString(m_signCode);
        // QString holds UTF-16, so its units can be passed directly with their count.
        m_signCode = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(code.utf16()), static_cast<UINT>(code.size()));
        return m_signCode ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CSpecialCharacterPicker::GetSignCode(BSTR* code)
{
    if (!code)
        return E_POINTER;
    *code = m_signCode ? SysAllocStringLen(m_signCode, SysStringLen(m_signCode)) : nullptr;
    // With no choice yet, *code is null and the result is S_OK.
    return m_signCode && !*code ? E_OUTOFMEMORY : S_OK;
}
