// Forms of header values that GMime and other careful readers (Python's
// email in either policy) take differently. A part whose header is written
// in one of them is carried as it came: a footer written in GMime's reading
// would be lost, or land outside the text, in the other.
#pragma once

#include <string_view>

namespace Cdo {

// Why a Content-Transfer-Encoding value (what follows the colon, with its
// line breaks) is read differently, naming the form; null when it is one
// token on one line, blanks around it at most.
const char* UnclearEncodingForm(std::string_view value);

// Why a multipart's Content-Type value can give other readers another
// boundary than GMime's, naming the form; null when the boundary is a
// token or a plain quoted string, named once, among parameters readers
// split alike.
const char* UnclearBoundaryForm(std::string_view value);

// Why a header line that is no field is read differently: a boundary
// parameter on a line of its own, not folded into its Content-Type field
// (GMime drops the line, lenient readers take the boundary). Null for any
// other line.
const char* UnfoldedBoundaryForm(std::string_view line);

}  // namespace Cdo
