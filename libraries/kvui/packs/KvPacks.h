// Where the programs' own resource packs are compiled in.
#pragma once

inline constexpr const char* kAdminPackRoot = ":/kvres/admin";
inline constexpr const char* kEditorPackRoot = ":/kvres/editor";
