// A latch: keeps the value it was built with until the first Set that
// changes it, and ignores every Set after that. Used as an AND over many
// results ("all fields empty": built true, the first non-empty field sets
// false for good).
#pragma once

template <class T>
class COneWayFlagT {
public:
    explicit COneWayFlagT(const T& initial) : m_initial(initial), m_value(initial) {}
    virtual ~COneWayFlagT() = default;

    // Stores `value` while the flag still holds its initial value; returns
    // the current value.
    const T& Set(const T& value)
    {
        if (m_value == m_initial)
            m_value = value;
        return m_value;
    }
    const T& Get() const { return m_value; }

private:
    T m_initial;
    T m_value;
};
