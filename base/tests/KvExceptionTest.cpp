/*
 * Checks the texts the exception types build, the MAPI name and system text lookups, and how a
 * source path is cut down to a file name. It also checks that KV_THROW keeps its file, line and
 * code when caught as the base type. Finally it checks what the error box shows, with the box
 * replaced by a hook that records its arguments.
 */
#include "base/KvException.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/KvErrorText.h"
#include "platform/win32/MessageBox.h"

using namespace Error;

TEST(KvException, ErrorTexts)
{
    struct Case {
        std::shared_ptr<KvException> exception;
        const char* expected;
    };
    // A common error with a system text gives the text, the hex code, a blank line and the
    // message; without a system text it gives the code in parentheses and the message; an empty
    // message leaves just "(0)". A MAPI error puts the message first, then " \n", then the name
    // and the code.
    const Case cases[] = {
        {std::make_shared<KvExceptionCommon>(5, "Cannot open"), "Access is denied. (0x5)\n\nCannot open"},
        {std::make_shared<KvExceptionCommon>(0x20001234, "No text"), "(0x20001234) No text"},
        {std::make_shared<KvExceptionCommon>(0, "Zero"), "(0) Zero"},
        {std::make_shared<KvExceptionCommon>(0, ""), "(0)"},
        {std::make_shared<KvExceptionMAPI>(static_cast<int32_t>(0x8004010Fu), ""),
         "Element not found (MAPI_E_NOT_FOUND) (0x8004010f)."},
        {std::make_shared<KvExceptionMAPI>(static_cast<int32_t>(0x8004010Fu), "Failed to wrap compressed RTF stream."),
         "Failed to wrap compressed RTF stream. \nElement not found (MAPI_E_NOT_FOUND) (0x8004010f)."},
        {std::make_shared<KvExceptionMAPI>(static_cast<int32_t>(0x80040102u), ""), "MAPI_E_NO_SUPPORT (0x80040102)."},
        {std::make_shared<KvExceptionMAPI>(0x00040203, ""), "MAPI_W_NO_SERVICE (0x40203)."},
        // Not in the MAPI table: the system text, untrimmed, takes its place.
        {std::make_shared<KvExceptionMAPI>(5, ""), "Access is denied.\r\n (0x5)."},
        // In neither: the text starts with the blank before the code.
        {std::make_shared<KvExceptionMAPI>(0x20001234, "m"), "m \n (0x20001234)."},
        {std::make_shared<KvExceptionText>("  kept as is \n"), "  kept as is \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.exception->GetErrorText(), c.expected);
}

TEST(KvException, MapiNamesAndSystemTexts)
{
    // A zero or unknown code gives an empty name rather than a placeholder.
    EXPECT_EQ(GetMapiErrorName(0), "");
    EXPECT_EQ(GetMapiErrorName(static_cast<int32_t>(0x80070005u)), "Access denied (MAPI_E_NO_ACCESS)");
    EXPECT_EQ(GetMapiErrorName(static_cast<int32_t>(0x80040700u)), "MAPI_E_AMBIGUOUS_RECIP");
    EXPECT_EQ(GetMapiErrorName(12345), "");
    EXPECT_EQ(GetSystemErrorText(0), "");
    // The system text keeps its trailing CR LF; GetErrorText for an unknown MAPI code shows it
    // untrimmed.
    EXPECT_EQ(GetSystemErrorText(5), "Access is denied.\r\n");
}

TEST(KvException, SourceFileNameRule)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // When a backslash is present, the path is cut after the last backslash, so a forward slash
    // after it stays; otherwise it is cut after the last forward slash. An empty or null path
    // gives an empty name.
    const Case cases[] = {
        {"C:\\src\\base/KvException.cpp", "base/KvException.cpp"},
        {"/work/main/base/KvException.cpp", "KvException.cpp"},
        {".\\RuleDescContainer", "RuleDescContainer"},
        {"KvException.cpp", "KvException.cpp"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KvExceptionText("t", c.path, 1).GetSourceFile(), c.expected) << (c.path ? c.path : "null");
}

TEST(KvException, RaiseSiteCarriesFileAndLineAcrossCatchByBase)
{
    int line = 0;
    try {
        // Taken as the next line's number, which is where KV_THROW expands its __LINE__.
        line = __LINE__ + 1;
        KV_THROW(KvExceptionCommon, 2, "Failed to open file");
    } catch (const KvException& e) {
        // Only the file name is expected, because this source's path is cut at its last slash.
        EXPECT_EQ(e.GetSourceFile(), "KvExceptionTest.cpp");
        EXPECT_EQ(e.GetLine(), line);
        // The derived type and its code survive a catch through the base class.
        EXPECT_EQ(dynamic_cast<const KvExceptionCommon&>(e).GetCode(), 2);
    }
}

TEST(KvException, BoxShowsTrimmedTextOrFileAndLine)
{
    struct Shown {
        std::string text, caption;
        UINT style = 0;
    } shown;
    // The hook records the box's arguments instead of showing it and answers IDOK; the previous
    // hook is kept for restoring.
    auto previous = Platform::SetMessageBoxHook([&](const char* text, const char* caption, UINT style) {
        shown = {text, caption, style};
        return IDOK;
    });
    const UINT style = MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST;

    // The box shows the text with its leading blanks and trailing CR LF trimmed, under the caption
    // "Error".
    EXPECT_EQ(KvExceptionText("  Settings damaged.\r\n", "/src/Settings.cpp", 7).ShowExceptionBox(style), IDOK);
    EXPECT_EQ(shown.text, "Settings damaged.");
    EXPECT_EQ(shown.caption, "Error");
    EXPECT_EQ(shown.style, style);

    // A text of blanks only becomes the generic message with the source file name and line.
    KvExceptionText("   ", "C:\\src\\RuleDescContainer.cpp", 42).ShowExceptionMessage(style);
    EXPECT_EQ(shown.text, "Unknown error occured\nFile: RuleDescContainer.cpp, Line: 42");

    // Restores the earlier hook so later tests see boxes handled as before.
    Platform::SetMessageBoxHook(previous);
}
