// GMime keeps every charset name it is asked about (by its decoder, or by
// g_mime_charset_iconv_name) in a table of its own for the life of the
// process: messages full of made-up names would grow a resident service
// without end. A use of GMime that may ask about names is held by one of
// these; when the last one ends, GMime's table is emptied and made anew
// (if any of them was a document's or a parse's: a single look-up of a name
// only keeps the table from being emptied while it runs).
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
