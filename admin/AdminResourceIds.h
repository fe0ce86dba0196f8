// Numbers of the administration program's resources, controls and commands
// (the resource packs and ResEN.rcc use the same numbers).
#pragma once

// Dialog templates.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN = 102;

// Controls of the main window.
constexpr int IDC_RULE_LIST = 1000;
constexpr int IDC_LIST_FRAME = 1060;
constexpr int IDC_TOP_LINE = 1061;
constexpr int IDC_LINE_FRAME = 1062;
constexpr int IDC_DESCRIPTION = 1063;
constexpr int IDC_BOTTOM_FRAME = 1064;
constexpr int IDC_ACTIVE_COUNT = 1065;

// Controls of the about box.
constexpr int IDC_VERSION = 1015;
constexpr int IDC_HOME_LINK = 1016;

// Commands of the main menu.
constexpr int ID_SAVE = 32940;
constexpr int ID_EXIT = 32941;
constexpr int ID_RULE_ADD = 32942;
constexpr int ID_RULE_EDIT = 32943;
constexpr int ID_RULE_DELETE = 32947;
constexpr int ID_RULE_UP = 32910;
constexpr int ID_RULE_DOWN = 32911;
constexpr int ID_TEST_RULES = 32945;
constexpr int ID_PREVIEW = 32994;
constexpr int ID_STATISTICS = 32928;
constexpr int ID_ARCHIVE = 32972;
constexpr int ID_LOG_FILES = 32927;
constexpr int ID_HELP_START = 32946;
constexpr int ID_HOME_PAGE = 32987;
constexpr int ID_START_WINDOW = 32988;  // in the menu resource, removed from the menu
constexpr int ID_ABOUT = 32917;

// Commands of the toolbar.
constexpr int ID_TOOL_SAVE = 32992;
constexpr int ID_TOOL_ADD = 32901;
constexpr int ID_TOOL_EDIT = 32902;
constexpr int ID_TOOL_DELETE = 32903;
constexpr int ID_TOOL_UP = 32904;
constexpr int ID_TOOL_DOWN = 32905;
constexpr int ID_TOOL_TEST = 32906;
constexpr int ID_TOOL_PREVIEW = 32979;

// Commands of the rule-template menu.
constexpr int ID_ADD_ANY_FOOTER = 33006;
constexpr int ID_ADD_INTERNAL = 33007;
constexpr int ID_ADD_EXTERNAL = 33008;
constexpr int ID_ADD_ALL_MESSAGES = 33009;

// Menus, toolbar, keys, pictures.
constexpr int IDI_PROGRAM = 128;
constexpr int IDB_SMALL_LOGO = 140;
constexpr int IDR_MAIN_MENU = 177;
constexpr int IDR_TOOLBAR = 178;
constexpr int IDB_TOOLBAR = 180;
constexpr int IDB_MENU_IMAGES = 181;
constexpr int IDB_ABOUT_BANNER = 184;
constexpr int IDR_ACCELERATORS = 192;
constexpr int IDB_ADD_MENU_IMAGES = 202;
constexpr int IDB_RULE_ENABLED = 227;
constexpr int IDB_RULE_DISABLED = 228;
constexpr int IDR_ADD_MENU = 229;

// Strings.
constexpr int IDS_USE_EDITOR_FOR_PREVIEW = 120;
constexpr int IDS_CONFIRM_DELETE = 143;
constexpr int IDS_TOOL_ADD = 144;
constexpr int IDS_TOOL_EDIT = 145;
constexpr int IDS_TOOL_DELETE = 146;
constexpr int IDS_TOOL_UP = 147;
constexpr int IDS_TOOL_DOWN = 148;
constexpr int IDS_TOOL_TEST = 149;
constexpr int IDS_ACTIVE_COUNT = 150;
constexpr int IDS_VERSION = 151;
constexpr int IDS_MAKER_HOME_PAGE = 152;
constexpr int IDS_SAVE_SETTINGS = 175;
constexpr int IDS_TOOL_PREVIEW = 186;
constexpr int IDS_RULE_NAME_COLUMN = 223;
constexpr int IDS_TITLE = 228;
constexpr int IDS_TITLE_MODIFIED = 229;
constexpr int IDS_TOOL_SAVE = 230;
constexpr int IDS_ACTIVE_COLUMN = 231;
constexpr int IDS_HOME_PAGE = 235;
constexpr int IDS_HELP_START_PAGE = 236;
