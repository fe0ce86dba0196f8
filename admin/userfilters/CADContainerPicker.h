// The directory container browser: one container or organisational unit
// chosen from the configured directory, returned as its plain distinguished
// name (no provider prefix).
#pragma once

#include "platform/win32/CStringT.h"

class QWidget;

namespace AD {

class CADContainerPicker {
public:
    // The window's caption and the text above the tree.
    CADContainerPicker(const CStringA& caption, const CStringA& title);
    virtual ~CADContainerPicker() = default;

    // True when a container was chosen with OK. A directory that cannot be
    // reached is told in the window; it ends like a cancel.
    bool Show(QWidget* parent);
    // The chosen container's distinguished name; unchanged by a cancel.
    const CStringA& GetPath() const { return m_path; }

private:
    CStringW m_caption;
    CStringW m_title;
    CStringA m_path;
};

}  // namespace AD
