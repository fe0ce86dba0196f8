// The first loadable of a list of resource modules (data-only .rcc files,
// e.g. language modules), looked for next to the program first and then by
// the bare name (the working folder), and the resources it holds.
#pragma once

#include <QIcon>
#include <QImage>
#include <optional>

#include "base/CRefCountedT.h"
#include "libraries/kvui/KvRccImage.h"
#include "libraries/kvui/KvResourceRoot.h"
#include "platform/win32/CStringT.h"
#include "rules/CStrVectorT.h"

class KvResourceModule : public CRefCountedT<SingleThreadedModel> {
public:
    // A ";"-separated list, each name trimmed. Both raise
    // Error::KvExceptionText when no module of the list loads.
    explicit KvResourceModule(const char* modules);
    explicit KvResourceModule(const CStrVectorT<>& modules);
    ~KvResourceModule() override;

    void Load(const CStrVectorT<>& modules);

    // Each gives the empty value when the module lacks the resource.
    QIcon LoadIcon(int id) const;
    QImage LoadBitmap(int id) const;
    std::optional<KvMenuSpec> LoadMenu(int id) const;
    CStringA LoadString(int id) const;

    // The file that was loaded.
    const QString& FilePath() const { return m_path; }

private:
    bool TryLoad(const QString& path);

    KvRccImage m_image;
    KvResourceRoot m_root;
    QString m_path;
};
