/*
 * Sends a user filter to a visitor by trying dynamic casts in a fixed order and stopping at the
 * first that succeeds. The picture index of a filter's kind comes from the same dispatch.
 */
#include "admin/rulesheet/UserFilterDispatch.h"

#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/ad/CUserFilterAdGroup.h"
#include "rules/ad/CUserFilterAdProperty.h"
#include "rules/ad/CUserFilterAdUser.h"
#include "rules/ad/CUserFilterOrganizationalUnit.h"

namespace {

template <typename Kind>
bool VisitAs(IUserFilter* filter, IUserFilterVisitor& visitor)
{
    auto* kind = dynamic_cast<Kind*>(filter);
    if (kind)
        visitor.Visit(*kind);
    // The bool result lets the || chain stop at the first successful cast, so a filter that is
    // several of the classes is visited only once.
    return kind != nullptr;
}

}  // namespace

void DispatchUserFilter(IUserFilter* filter, IUserFilterVisitor& visitor)
{
    VisitAs<CUserFilterRecipientsSmtpAddress>(filter, visitor) || VisitAs<CUserFilterSmtpAddress>(filter, visitor) ||
        VisitAs<CUserFilterOrganizationalUnit>(filter, visitor) || VisitAs<CUserFilterAdUser>(filter, visitor) ||
        VisitAs<CUserFilterAdGroup>(filter, visitor) || VisitAs<CUserFilterAdProperty>(filter, visitor) ||
        VisitAs<CUserFilterExternalUser>(filter, visitor) || VisitAs<CUserFilterInternalUser>(filter, visitor);
}

int UserFilterImage(IUserFilter* filter)
{
    CUserFilterImageIndex image;
    DispatchUserFilter(filter, image);
    // Stays -1 for a null filter or one of no listed class, because then no Visit runs.
    return image.index;
}
