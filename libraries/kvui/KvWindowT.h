// What Kv dialogs and property pages share: controls placed in dialog units
// and found by their template ids, fields moved through readFields and
// writeFields, handlers that run guarded, and an event dispatch that never
// lets an exception into Qt's event loop.
#pragma once

#include <utility>

#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvDataExchange.h"
#include "libraries/kvui/KvDialogUnits.h"
#include "libraries/kvui/KvGuard.h"

template <typename Base>
class KvWindowT : public Base {
public:
    template <typename... Args>
    explicit KvWindowT(Args&&... args)
        : Base(std::forward<Args>(args)...), m_units(KvDialogUnits::FromFont(this->font()))
    {
    }

    template <typename T = QWidget>
    T* item(int id) const
    {
        return KvFindControl<T>(this, id);
    }

    // Gives `control` its id and its template rectangle (dialog units).
    template <typename T>
    T* place(T* control, int id, int x, int y, int width, int height)
    {
        KvSetControlId(control, id);
        control->setGeometry(m_units.Rect(x, y, width, height));
        return control;
    }
    const KvDialogUnits& units() const { return m_units; }
    // Sizes the window in dialog units.
    void setTemplateSize(int width, int height) { this->resize(m_units.Size(width, height)); }

    // Connects a signal to a handler that runs guarded.
    template <typename Sender, typename Signal, typename Handler>
    void connectGuarded(Sender* sender, Signal signal, Handler handler)
    {
        this->connect(sender, signal, this, [handler](auto&&... args) { KvGuard([&] { handler(args...); }); });
    }

    // Takes the controls' values into the fields; false when a check failed.
    bool readFields()
    {
        return KvDataExchange::Run(this, true, [this](KvDataExchange& dx) { exchangeFields(dx); });
    }
    void writeFields()
    {
        KvDataExchange::Run(this, false, [this](KvDataExchange& dx) { exchangeFields(dx); });
    }

protected:
    // Once, before the window is first shown; the default writes the fields.
    virtual void onInitDialog() { writeFields(); }
    virtual void exchangeFields(KvDataExchange& /*dx*/) {}

    bool event(QEvent* event) override
    {
        bool handled = false;
        KvGuard([&] { handled = Base::event(event); });
        return handled;
    }

private:
    KvDialogUnits m_units;
};
