// Users the directory knows.
#pragma once

#include "rules/CUserFilterDirectoryPresence.h"

class CUserFilterInternalUser : public CUserFilterDirectoryPresence {
public:
    // Passes true and three trace line formats to the directory-presence base; the first format
    // holds a %s placeholder.
    CUserFilterInternalUser()
        : CUserFilterDirectoryPresence(true, {"Checking if user '%s' is internal one.", "User is internal one (%s).",
                                              "User is not internal one."})
    {
    }
    ~CUserFilterInternalUser() override = default;

    int GetTypeId() const override { return kUserFilterInternalUser; }
    // Builds a fresh default-constructed filter; nothing is copied from this object.
    IUserFilter* Clone() const override { return new CUserFilterInternalUser; }
    CStringA GetDescription() const override { return "Internal users"; }
    // Position 4 in the alphabetical list of kind names.
    int GetKindIndex() const override { return 4; }
};
