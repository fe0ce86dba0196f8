/*
 * Maps a stored type id to a new filter of that kind in its default state. ReadUserFilter reads a
 * typed filter by handing this factory to the archive's typed reader, which reads the id and then
 * the kind's record.
 */
#include "base/KvMemoryArchive.h"
#include "rules/ArchiveReads.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/IUserFilter.h"
#include "rules/ad/CUserFilterAdGroup.h"
#include "rules/ad/CUserFilterAdProperty.h"
#include "rules/ad/CUserFilterAdUser.h"
#include "rules/ad/CUserFilterOrganizationalUnit.h"

IUserFilter* CreateUserFilter(int typeId)
{
    switch (typeId) {
    case kUserFilterSmtpAddress:
        return new CUserFilterSmtpAddress;
    case kUserFilterOrganizationalUnit:
        return new CUserFilterOrganizationalUnit;
    case kUserFilterAdUser:
        return new CUserFilterAdUser;
    case kUserFilterAdGroup:
        return new CUserFilterAdGroup;
    case kUserFilterAdProperty:
        return new CUserFilterAdProperty;
    case kUserFilterRecipientsSmtpAddress:
        return new CUserFilterRecipientsSmtpAddress;
    case kUserFilterExternalUser:
        return new CUserFilterExternalUser;
    case kUserFilterInternalUser:
        return new CUserFilterInternalUser;
    // Id 1004 has no kind, so it falls here along with every other unlisted id, and the result is
    // null.
    default:
        return nullptr;
    }
}

CRefCountPtr<IUserFilter> ReadUserFilter(KvMemoryArchive& archive)
{
    return ArchiveReads::ReadTyped<IUserFilter>(archive, CreateUserFilter);
}
