#include "libraries/kvui/packs/KvPacks.h"
