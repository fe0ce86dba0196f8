// Numbers of the resources the user-filter dialogs and the directory
// pickers use (the administration program's pack and ResEN.rcc share them).
#pragma once

// Dialog templates.
constexpr int IDD_USER_FILTER_SMTP = 142;
constexpr int IDD_USER_FILTER_AD_PROPERTY = 145;
constexpr int IDD_WRONG_CRITERIA = 205;
constexpr int IDD_RECIPIENTS_FILTER_SMTP = 209;
constexpr int IDD_OBJECT_PICKER = 260;
constexpr int IDD_CONTAINER_PICKER = 261;

// Strings.
constexpr int IDS_AD_FIELD_COLUMN = 176;
constexpr int IDS_CONDITION_COLUMN = 177;
constexpr int IDS_VALUE_COLUMN = 178;
constexpr int IDS_OPERATOR_EQUALS = 181;
constexpr int IDS_OPERATOR_CONTAINS = 182;
constexpr int IDS_LEARN_MORE = 213;
constexpr int IDS_ADDRESS_HELP_URL = 214;
constexpr int IDS_CONTAINER_PICKER_CAPTION = 215;
constexpr int IDS_CONTAINER_PICKER_TITLE = 216;
constexpr int IDS_AD_FILTER_HELP_URL = 217;

// Pictures.
constexpr int IDB_FOLDER = 135;
constexpr int IDB_CONFLICT_SMALL = 200;
constexpr int IDB_FILTER_KINDS = 202;
constexpr int IDB_CONFLICT_LARGE = 207;
