// Line ends of message bytes, which go out with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Cdo {

// What LfToCrLf changed in a text, so that the text as it came can be given
// back without being kept beside its copy: which of its LFs had a CR in
// front already (none are kept when no LF had: a text of bare LFs only).
struct CrLfUndo {
    bool changed = false;
    std::vector<bool> wasCrLf;  // by LF, in order; empty when none was
};

// Bare LF becomes CR LF; a lone CR stays as it is. `undo`, when given,
// receives what is needed to give the text back.
std::string LfToCrLf(std::string_view text, CrLfUndo* undo = nullptr);
// The text LfToCrLf was given, from what it made of it.
std::string UndoLfToCrLf(std::string_view converted, const CrLfUndo& undo);

}  // namespace Cdo
