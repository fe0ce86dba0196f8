// A CSV file over a managed log writer: one record per line, the header row
// at the top of each new file. A value is quoted only when it holds the
// quote or the separator (as whole texts); quotes inside are doubled.
#pragma once

#include <vector>

#include "platform/win32/CStringT.h"

template <class Base>
class KvCSVFileT : public Base {
public:
    using Values = std::vector<CStringA>;

    explicit KvCSVFileT(const char* extension) : Base("Logs", extension) {}

    CStringA GetHeader() override { return FormatRecord(GetColumnNames()); }
    // A line holds the record alone.
    CStringA GetInfoTag() override { return CStringA(); }

    // Writes one record as a line (CR and LF inside values are dropped).
    void WriteRecord(const Values& values)
    {
        CStringA record;
        try {
            record = FormatRecord(values);
        } catch (...) {
            return;
        }
        this->Info(record);
    }

    CStringA FormatRecord(Values values)
    {
        if (PadToColumns()) {
            const size_t columns = GetColumnNames().size();
            if (values.size() < columns)
                values.resize(columns);
        }
        CStringA separator = GetSeparator();
        if (separator == "<TAB>")
            separator = "\t";
        const CStringA quote = GetQuote();
        const CStringA doubledQuote = quote + quote;
        CStringA record;
        for (size_t i = 0; i < values.size(); ++i) {
            CStringA value = values[i];
            const bool hasQuote = !quote.IsEmpty() && value.Find(quote) >= 0;
            const bool hasSeparator = separator.IsEmpty() || value.Find(separator) >= 0;
            if (hasQuote || hasSeparator) {
                if (hasQuote)
                    value.Replace(quote, doubledQuote);
                value = quote + value + quote;
            }
            record += value;
            if (i + 1 < values.size())
                record += separator;
        }
        return record;
    }

    virtual Values GetColumnNames() = 0;
    virtual CStringA GetSeparator() = 0;
    virtual CStringA GetQuote() = 0;
    // Records shorter than the header are padded with empty values.
    virtual bool PadToColumns() { return true; }
};
