// GMime keeps every charset name it is asked about (by its decoder, or by
// g_mime_charset_iconv_name) in a table of its own for the life of the
// process: messages full of made-up names would grow a resident service
// without end. Every use of GMime holds one of these, which makes GMime
// ready too (nothing else of the project initialises it); when the last one
// ends, GMime's table is emptied and made anew (if any of them was a
// document's or a parse's: a single look-up of a name, or a message built
// rather than read, only keeps the table from being emptied while it runs).
// GMime offers no lock of its own around the table: a use of GMime that
// holds none of these could meet the table while it is made anew.
#pragma once

namespace Cdo {

class GMimeCharsetTableUse {
public:
    explicit GMimeCharsetTableUse(bool emptiesAtEnd = true);
    ~GMimeCharsetTableUse();
    GMimeCharsetTableUse(const GMimeCharsetTableUse&) = delete;
    GMimeCharsetTableUse& operator=(const GMimeCharsetTableUse&) = delete;

private:
    bool m_emptiesAtEnd;
};

}  // namespace Cdo
