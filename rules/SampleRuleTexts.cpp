/*
 * Holds the sample rule names and descriptions in a table with one row per language. A
 * process-wide atomic index picks the row: SelectSampleLanguage sets it from whether the English
 * resource file exists, and GetSampleText reads it on every call. The Polish row is used until
 * SelectSampleLanguage runs.
 */
#include "rules/SampleRuleTexts.h"

#include <atomic>

#include "base/KvFolders.h"

namespace {

constexpr int kPolish = 0;
constexpr int kEnglish = 1;

// Windows-1250 bytes: \xb3 is "l with stroke", \xb9 "a with ogonek",
// \x9c "s with acute".
const char* const kTexts[2][8] = {
    {
        "Stopka firmowa",
        "Stopka spersonalizowana",
        "Stopka poufna",
        "Stopka ekologiczna",
        "To jest przyk\xb3" "adowa stopka firmowa.",
        "To jest przyk\xb3" "adowa stopka osobista z logo",
        "To jest przyk\xb3" "adowa stopka z klauzul\xb9 poufno\x9c" "ci.",
        "To jest przyk\xb3" "adowa spersonalizowana stopka proekologiczna.",
    },
    {
        "Company Disclaimer",
        "Personal signature",
        "Confidentiality Clause",
        "Eco Disclaimer",
        "This is a sample general company disclaimer.",
        "This is a sample personal disclaimer with an image and Active Directory values.",
        "This is a sample confidentiality clause.",
        "This is a sample ecological personalized disclaimer.",
    },
};

std::atomic<int>& Row()
{
    // As a function-local static, the index is initialized on first use, whatever order static
    // objects in other files are initialized in.
    static std::atomic<int> row{kPolish};
    return row;
}

}  // namespace

CStringA GetSampleText(int index)
{
    if (index < 0 || index > 7)
        return CStringA();
    return CStringA(kTexts[Row().load()][index]);
}

void SelectSampleLanguage(HMODULE module)
{
    const bool english = GetModulePath(module).GetFolder().Combine(kEnglishResourceLibrary).Exists();
    Row().store(english ? kEnglish : kPolish);
}
