// Messages whose processing once held many times their bytes, each of about
// `size` bytes from the sample's sender to Bob, found again by `subject`:
// TNEF messages (in base64, as a client of the Windows world sends them)
// whose compressed RTF body expands 8 times while its header declares 4 KB,
// whose only body is plain text in code page 1251, or whose property list
// holds 8-byte properties; a header field folded into blank continuation
// lines (CR LF or bare CR); a one-word Subject. The same forms as
// scripts/hostile-messages.py writes at the sizes of the benchmark.
#pragma once

#include <cstddef>
#include <string>

namespace SinkTest {

std::string RtfExpandingMessage(size_t size, const std::string& subject);
std::string PlainTextTnefMessage1251(size_t size, const std::string& subject);
std::string TnefPropertiesMessage(size_t size, const std::string& subject);
std::string FoldedFieldMessage(size_t size, const std::string& subject, const std::string& lineEnd);
std::string OneWordSubjectMessage(size_t size);
std::string PlainTextMessage(size_t size, const std::string& subject);

// Whether `message` carries `footer`: in its text, or in the bodies of the
// TNEF stream it holds (the compressed RTF body decompressed).
bool HasFooter(const std::string& message, const std::string& footer);

}  // namespace SinkTest
