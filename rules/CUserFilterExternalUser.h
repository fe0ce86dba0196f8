// Users the directory does not know.
#pragma once

#include "rules/CUserFilterDirectoryPresence.h"

// Matches users the directory does not know. Passing false makes the base match when no record
// holds a non-blank objectGUID, and that includes a null user. Clone builds a fresh instance,
// because every instance has the same fixed texts and flag.
class CUserFilterExternalUser : public CUserFilterDirectoryPresence {
public:
    CUserFilterExternalUser()
        : CUserFilterDirectoryPresence(false, {"Checking if user '%s' is external one.",
                                               "User is not external one (%s).", "User is external one."})
    {
    }
    ~CUserFilterExternalUser() override = default;

    int GetTypeId() const override { return kUserFilterExternalUser; }
    IUserFilter* Clone() const override { return new CUserFilterExternalUser; }
    CStringA GetDescription() const override { return "External users"; }
    int GetKindIndex() const override { return 3; }
};
