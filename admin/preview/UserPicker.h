// The directory user picker as the footer preview and the rule tester reach
// it: it shows the picker over `parent` (several users may be chosen) and
// gives the ADsPath of each chosen user, in the picker's order. The program
// installs the directory picker; tests install a scripted one.
#pragma once

#include <functional>
#include <vector>

#include "platform/win32/CStringT.h"

class QWidget;

// True when the person confirmed (the list may still be empty), false when
// they cancelled. Failures are raised as Error::KvException.
using UserPicker = std::function<bool(QWidget* parent, std::vector<CStringA>& adsPaths)>;

// Returns the previous picker. Without one, picking is always cancelled.
UserPicker SetUserPicker(UserPicker picker);
bool PickUsers(QWidget* parent, std::vector<CStringA>& adsPaths);
