// Byte images of settings.dat pieces, written from the stored layouts.
#pragma once

#include <string>

#include "rules/tests/support/ArchiveBytes.h"

namespace TestSupport {

// Two int items, 1 then 0. Each int item is a length of 4 written as four bytes, followed by the
// value as 4 little-endian bytes, so the list takes 16 bytes.
inline ArchiveBytes EmptyFilterList() { return ArchiveBytes().Int(1).Int(0); }
// An int, a false flag and another int take 8 + 5 + 8 = 21 bytes. A flag item is its length 1
// written as four bytes, plus one byte of 0 or 1.
inline ArchiveBytes EmptyContentFilters() { return ArchiveBytes().Int(1).Flag(false).Int(0); }

// With its defaults this is an enabled rule with empty filter lists, and tests change only the
// fields they need. Bytes, not the order of the fields here, decides the stored order.
struct RuleImage {
    std::string name;
    std::string description;
    bool enabled = true;
    bool processFurther = false;
    // Bytes appends each of these images whole, so a list set here must already be complete, item
    // by item.
    ArchiveBytes acceptedSenders = EmptyFilterList();
    ArchiveBytes blockedSenders = EmptyFilterList();
    std::string textPath;
    std::string htmlPath;
    int replyPosition = 0;
    int onlyWhenAbsent = 1;
    ArchiveBytes acceptedRecipients = EmptyFilterList();
    ArchiveBytes blockedRecipients = EmptyFilterList();
    ArchiveBytes contentFilters = EmptyContentFilters();

    // The typed record: type id 1, base version 3, footer rule version 5.
    ArchiveBytes Bytes() const
    {
        // The enabled flag comes before the name and description. An empty text still writes its
        // marker byte and a zero length, 5 bytes in all, while "abc" takes 1 + 4 + 3 = 8.
        return ArchiveBytes()
            .Int(1)
            .Int(3)
            .Flag(enabled)
            .Str(name)
            .Str(description)
            .Flag(processFurther)
            .Int(5)
            .Append(acceptedSenders)
            .Append(blockedSenders)
            .Str(textPath)
            .Str(htmlPath)
            .Int(replyPosition)
            .Int(onlyWhenAbsent)
            .Append(acceptedRecipients)
            .Append(blockedRecipients)
            .Append(contentFilters);
    }
};

// The version-3 tool-settings record; every field has its default.
struct ToolsRecord {
    int statisticsInternalIncoming = 0;
    int statisticsOutgoing = 1;
    std::string logsFolder;
    bool logEnabled = true;  // our writer always stores true
    int logDaysToKeep = 10;
    int logLevel = 0;
    std::string statisticsFolder;
    bool statisticsEnabled = true;  // our writer always stores true
    int statisticsDaysToKeep = 30;
    std::string csvSeparator = ";";
    int archiveOutgoing = 0;
    int archiveInternalIncoming = 0;
    std::string archiveFolder;
    int archiveDeleteOld = 1;
    int archiveDaysToKeep = 30;
    std::string archiveFileNamePattern = "[sender]_[recipients]_[subject]";

    // Writes the version 3 and then every field in declaration order, so a new field must go into
    // both places at the same position. The default separator ";" takes 1 + 4 + 1 = 6 bytes.
    ArchiveBytes Bytes() const
    {
        return ArchiveBytes()
            .Int(3)
            .Int(statisticsInternalIncoming)
            .Int(statisticsOutgoing)
            .Str(logsFolder)
            .Flag(logEnabled)
            .Int(logDaysToKeep)
            .Int(logLevel)
            .Str(statisticsFolder)
            .Flag(statisticsEnabled)
            .Int(statisticsDaysToKeep)
            .Str(csvSeparator)
            .Int(archiveOutgoing)
            .Int(archiveInternalIncoming)
            .Str(archiveFolder)
            .Int(archiveDeleteOld)
            .Int(archiveDaysToKeep)
            .Str(archiveFileNamePattern);
    }
};

// The record with the given folders.
inline ArchiveBytes ToolsImage(const std::string& logs, const std::string& statistics, const std::string& archive)
{
    // Only the three folders vary, so equal folders always give equal bytes.
    ToolsRecord record;
    record.logsFolder = logs;
    record.statisticsFolder = statistics;
    record.archiveFolder = archive;
    return record.Bytes();
}

// A settings.dat of two rules that uses every filter kind, content filters
// and tool settings; `logsFolder` is the default logs folder of the module,
// so that the image saves back unchanged.
inline std::vector<uint8_t> FullSettingsImage(const std::string& logsFolder)
{
    RuleImage all;
    all.name = "All kinds";
    all.description = "Sales\r\nand \xb3" "adne";  // ANSI bytes stay as they are
    all.processFurther = true;
    // The 4 after the leading 1 matches the four entries that follow, each opening with an int
    // from 1000 to 1003. Inside them, the count before the texts (2, then 1, 1, 1) matches the
    // strings after it; keep both in step when adding one.
    all.acceptedSenders = ArchiveBytes()
                          .Int(1)
                          .Int(4)
                          .Int(1000)
                          .Int(1)
                          .Flag(false)
                          .Int(2)
                          .Int(2)
                          .Str("*@corp.com")
                          .Str("boss@x.org")
                          .Int(1001)
                          .Int(1)
                          .Int(1)
                          .Str("OU=Sales,DC=corp,DC=com")
                          .Int(1002)
                          .Int(1)
                          .Int(1)
                          .Str("CN=John Smith,OU=Sales,DC=corp,DC=com")
                          .Int(1003)
                          .Int(1)
                          .Int(1)
                          .Str("CN=Staff,OU=Groups,DC=corp,DC=com");
    // Two entries follow, opened by 1005 and 1008. Names are narrow text and the compared values
    // are wide text, two bytes per UTF-16 unit, so u"manager" takes 1 + 4 + 7 × 2 = 19 bytes.
    all.blockedSenders = ArchiveBytes()
                         .Int(1)
                         .Int(2)
                         .Int(1005)
                         .Int(1)
                         // criteria: AND of two criteria
                         .Int(1)
                         .Flag(true)
                         .Int(2)
                         .Int(1)
                         .Int(1)
                         .Str("Department")
                         .Str("department")
                         .Int(0)
                         .Int(1)
                         .Int(1)
                         .Int(1)
                         .WStr(u"Sales \u0141\u00f3d\u017a")
                         .Int(0)
                         .Int(1)
                         .Int(1)
                         .Str("Title")
                         .Str("title")
                         .Int(0)
                         .Int(1)
                         .Int(1)
                         .Int(1)
                         .WStr(u"manager")
                         .Int(1)
                         .Int(1008)
                         .Int(1);
    all.textPath = "Templates/a.txt";
    all.htmlPath = "Templates/a.html";
    // Each of these two takes the other's default value (0 and 1).
    all.replyPosition = 1;
    all.onlyWhenAbsent = 0;
    // Two entries, opened by 1006 and 1007; blocked recipients keep the empty list.
    all.acceptedRecipients =
        ArchiveBytes().Int(1).Int(2).Int(1006).Int(1).Flag(true).Int(2).Int(1).Str("*").Int(1007).Int(1);
    // The 2 after the leading true flag matches the two entries opened by 1101 that follow.
    all.contentFilters = ArchiveBytes()
                         .Int(1)
                         .Flag(true)
                         .Int(2)
                         .Int(1101)
                         .Int(1)
                         .Str("CONFIDENTIAL")
                         .Int(0)
                         .Flag(true)
                         .Int(1101)
                         .Int(1)
                         .Str("no footer")
                         .Int(2)
                         .Flag(false);
    // Only its name and a false enabled flag differ from the defaults.
    RuleImage second;
    second.name = "Second";
    second.enabled = false;
    // The third leading int matches the number of rule records that follow: two here, one in
    // PropertyValueImage. Only this image ends with a tools record.
    return ArchiveBytes()
        .Int(2)
        .Int(1)
        .Int(2)
        .Append(all.Bytes())
        .Append(second.Bytes())
        .Append(ToolsImage(logsFolder, "/srv/statistics", "/srv/archive"))
        .Bytes();
}

// A settings.dat whose one rule blocks senders by a property criterion that
// holds a value of another kind than text: 2 integers (5 and 6) or 4 octet
// strings (one of three bytes). Such values never come from our writers.
inline std::vector<uint8_t> PropertyValueImage(int valueType)
{
    // Every valueType other than 2 takes the octet branch. Its three bytes go in raw, after their
    // length 3 and without the marker byte that Str writes.
    ArchiveBytes value = ArchiveBytes().Int(valueType).Int(1);
    if (valueType == 2)
        value.Int(2).Int(5).Int(6);
    else
        value.Int(1).Int(3).Raw({0xAB, 0xCD, 0xEF});
    RuleImage rule;
    rule.name = "Property";
    // One entry, opened by 1005, with a false flag and one criterion. The value sits where
    // FullSettingsImage writes Int(1), Int(1), Int(1) and a wide string.
    rule.blockedSenders = ArchiveBytes()
                          .Int(1)
                          .Int(1)
                          .Int(1005)
                          .Int(1)
                          .Int(1)
                          .Flag(false)
                          .Int(1)
                          .Int(1)
                          .Int(1)
                          .Str("Count")
                          .Str("count")
                          .Int(0)
                          .Append(value)
                          .Int(0);
    // One rule and no tools record after it.
    return ArchiveBytes().Int(1).Int(1).Int(1).Append(rule.Bytes()).Bytes();
}

}  // namespace TestSupport
