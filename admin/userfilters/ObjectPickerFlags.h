// The object picker's flags: which kinds of object it offers (uplevel
// filters; downlevel filters carry the top bit) and where it looks.
#pragma once

#include <cstdint>

namespace AD {

constexpr uint32_t DSOP_FILTER_USERS = 0x2;
constexpr uint32_t DSOP_FILTER_BUILTIN_GROUPS = 0x4;
constexpr uint32_t DSOP_FILTER_UNIVERSAL_GROUPS_DL = 0x10;
constexpr uint32_t DSOP_FILTER_UNIVERSAL_GROUPS_SE = 0x20;
constexpr uint32_t DSOP_FILTER_GLOBAL_GROUPS_DL = 0x40;
constexpr uint32_t DSOP_FILTER_GLOBAL_GROUPS_SE = 0x80;
constexpr uint32_t DSOP_FILTER_DOMAIN_LOCAL_GROUPS_DL = 0x100;
constexpr uint32_t DSOP_FILTER_DOMAIN_LOCAL_GROUPS_SE = 0x200;
// Every kind of group: 0x3F4.
constexpr uint32_t kGroupFilters = DSOP_FILTER_BUILTIN_GROUPS | DSOP_FILTER_UNIVERSAL_GROUPS_DL |
                                   DSOP_FILTER_UNIVERSAL_GROUPS_SE | DSOP_FILTER_GLOBAL_GROUPS_DL |
                                   DSOP_FILTER_GLOBAL_GROUPS_SE | DSOP_FILTER_DOMAIN_LOCAL_GROUPS_DL |
                                   DSOP_FILTER_DOMAIN_LOCAL_GROUPS_SE;

constexpr uint32_t DSOP_DOWNLEVEL_FILTER_USERS = 0x80000001;
constexpr uint32_t DSOP_DOWNLEVEL_FILTER_LOCAL_GROUPS = 0x80000002;
constexpr uint32_t DSOP_DOWNLEVEL_FILTER_GLOBAL_GROUPS = 0x80000004;
// Both kinds of downlevel group: 0x80000006.
constexpr uint32_t kDownlevelGroupFilters = DSOP_DOWNLEVEL_FILTER_LOCAL_GROUPS | DSOP_DOWNLEVEL_FILTER_GLOBAL_GROUPS;

constexpr uint32_t DSOP_SCOPE_TYPE_UPLEVEL_JOINED_DOMAIN = 0x2;
constexpr uint32_t DSOP_SCOPE_TYPE_DOWNLEVEL_JOINED_DOMAIN = 0x4;

}  // namespace AD
