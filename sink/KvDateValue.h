// A calendar date packed into one number, so dates compare with < and >:
// day in bits 0-4, month in bits 5-8, year from bit 9 on.
#pragma once

#include <ctime>

#include "platform/win32/WinTypes.h"

class KvDateValue {
public:
    KvDateValue() = default;
    explicit KvDateValue(DWORD packed) : m_value(packed) {}
    KvDateValue(int year, int month, int day) : m_value(Pack(year, month, day)) {}
    virtual ~KvDateValue() = default;

    // Today in local time of the clock in use; every part is 0 when the
    // local time cannot be computed.
    static KvDateValue Today();
    // The local date of a moment, with the same fallback.
    static KvDateValue FromTime(time_t time);

    static DWORD Pack(int year, int month, int day)
    {
        return static_cast<DWORD>(day) + static_cast<DWORD>(month) * 32u + static_cast<DWORD>(year) * 512u;
    }

    DWORD GetValue() const { return m_value; }
    int GetYear() const { return static_cast<int>(m_value >> 9); }
    int GetMonth() const { return static_cast<int>((m_value >> 5) & 0x0F); }
    int GetDay() const { return static_cast<int>(m_value & 0x1F); }

    friend bool operator==(const KvDateValue& a, const KvDateValue& b) { return a.m_value == b.m_value; }
    friend bool operator!=(const KvDateValue& a, const KvDateValue& b) { return a.m_value != b.m_value; }
    friend bool operator<(const KvDateValue& a, const KvDateValue& b) { return a.m_value < b.m_value; }
    friend bool operator>(const KvDateValue& a, const KvDateValue& b) { return a.m_value > b.m_value; }
    friend bool operator<=(const KvDateValue& a, const KvDateValue& b) { return a.m_value <= b.m_value; }
    friend bool operator>=(const KvDateValue& a, const KvDateValue& b) { return a.m_value >= b.m_value; }

private:
    DWORD m_value = 0;
};
