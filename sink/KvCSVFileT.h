// A CSV file over a managed log writer: one record per line, the header row
// at the top of each new file. A value is quoted only when it holds the
// quote or the separator (as whole texts); quotes inside are doubled.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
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
    // The values are CStringA or std::string_view.
    template <class Value>
    void WriteRecord(const std::vector<Value>& values)
    {
        try {
            CStringA record = FormatRecord(values);
            // Made a line in place, no copy of it.
            std::string& line = record.str();
            std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
            line += "\r\n";
            this->WriteWholeLine(line);
        } catch (...) {
        }
    }

    // Made in one buffer without copies of the values: one may be megabytes
    // long (the attachment names of a message).
    template <class Value>
    CStringA FormatRecord(const std::vector<Value>& values)
    {
        size_t count = values.size();
        if (PadToColumns())
            count = std::max(count, GetColumnNames().size());
        CStringA separator = GetSeparator();
        if (separator == "<TAB>")
            separator = "\t";
        const std::string_view between = separator.str();
        const CStringA quoteText = GetQuote();
        const std::string_view quote = quoteText.str();
        const auto valueAt = [&values](size_t i) { return i < values.size() ? ViewOf(values[i]) : std::string_view(); };
        size_t size = 0;
        for (size_t i = 0; i < count; ++i)
            size += valueAt(i).size() + 2 * quote.size() + between.size();
        std::string record;
        record.reserve(size + 2);  // and a line end
        for (size_t i = 0; i < count; ++i) {
            const std::string_view value = valueAt(i);
            const bool hasQuote = !quote.empty() && value.find(quote) != std::string_view::npos;
            const bool hasSeparator = between.empty() || value.find(between) != std::string_view::npos;
            if (hasQuote || hasSeparator) {
                record += quote;
                // Quotes inside are doubled.
                size_t from = 0;
                for (size_t at = value.find(quote); hasQuote && at != std::string_view::npos;
                     at = value.find(quote, from)) {
                    record.append(value.substr(from, at - from));
                    record += quote;
                    record += quote;
                    from = at + quote.size();
                }
                record.append(value.substr(from));
                record += quote;
            } else {
                record += value;
            }
            if (i + 1 < count)
                record += between;
        }
        return CStringA(std::move(record));
    }

    virtual Values GetColumnNames() = 0;
    virtual CStringA GetSeparator() = 0;
    virtual CStringA GetQuote() = 0;
    // Records shorter than the header are padded with empty values.
    virtual bool PadToColumns() { return true; }

private:
    static std::string_view ViewOf(const CStringA& value) { return value.str(); }
    static std::string_view ViewOf(std::string_view value) { return value; }
};
