#include "platform/cdo/LineEnds.h"

namespace Cdo {

std::string LfToCrLf(std::string_view text, CrLfUndo* undo)
{
    // Sized once: a buffer grown as it fills would hold up to three times
    // the text while it grows, however short the lines.
    size_t lfs = 0;
    size_t bareLfs = 0;
    for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1), ++lfs)
        bareLfs += lf == 0 || text[lf - 1] != '\r';
    // Which LFs had a CR already is noted only where some had.
    const bool noting = undo && bareLfs > 0 && bareLfs < lfs;
    if (undo) {
        undo->changed = bareLfs > 0;
        undo->wasCrLf.clear();
        if (noting)
            undo->wasCrLf.reserve(lfs);
    }
    std::string result;
    result.reserve(text.size() + bareLfs);
    // The runs between bare LFs are copied whole.
    size_t start = 0;
    for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
        const bool crLf = lf > 0 && text[lf - 1] == '\r';
        if (noting)
            undo->wasCrLf.push_back(crLf);
        if (crLf)
            continue;
        result.append(text.substr(start, lf - start));
        result.push_back('\r');
        start = lf;
    }
    result.append(text.substr(start));
    return result;
}

std::string UndoLfToCrLf(std::string_view converted, const CrLfUndo& undo)
{
    if (!undo.changed)
        return std::string(converted);
    size_t added = 0;  // the CRs LfToCrLf put in
    for (size_t lf = converted.find('\n'), index = 0; lf != std::string_view::npos;
         lf = converted.find('\n', lf + 1), ++index)
        added += !(index < undo.wasCrLf.size() && undo.wasCrLf[index]) && lf > 0 && converted[lf - 1] == '\r';
    std::string result;
    result.reserve(converted.size() - added);
    size_t start = 0;
    size_t index = 0;
    for (size_t lf = converted.find('\n'); lf != std::string_view::npos; lf = converted.find('\n', lf + 1), ++index) {
        const bool wasCrLf = index < undo.wasCrLf.size() && undo.wasCrLf[index];
        if (wasCrLf || lf == 0 || converted[lf - 1] != '\r')
            continue;
        // The CR in front of this LF was put there.
        result.append(converted.substr(start, lf - 1 - start));
        start = lf;
    }
    result.append(converted.substr(start));
    return result;
}

}  // namespace Cdo
