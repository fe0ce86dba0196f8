// What the editor does with the text of a template pair: the check of the
// {rt}...{/rt} blocks, the bytes of the plain-text template file, the
// window title of a pair, and plain text turned into HTML.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

// True when the text's {rt} blocks (lower case) are closed and not nested.
bool AreRemoveTextTagsBalanced(std::u16string_view text);

// The plain-text template file: FF FE, then the text as UTF-16LE with every
// paragraph break (a CR, as the text views give it) written as CR LF.
std::vector<BYTE> TextTemplateBytes(std::u16string_view text);

// "<HTML file name> - <text file name>"; `untitled` when the pair has no
// paths yet.
CStringA TemplatePairTitle(const CStringA& htmlPath, const CStringA& textPath, const CStringA& untitled);

// Plain text as HTML source: "<", ">" and "&" escaped, each paragraph break
// (CR) a "<br>".
std::u16string PlainTextToHtml(std::u16string_view text);
