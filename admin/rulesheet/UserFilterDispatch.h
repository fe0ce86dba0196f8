// What depends on the kind of a user filter goes through one dispatch over
// the eight filter classes, which calls the visitor's Visit for the class of
// the filter; the filter classes themselves know nothing of windows.
#pragma once

class IUserFilter;
class CUserFilterSmtpAddress;
class CUserFilterRecipientsSmtpAddress;
class CUserFilterOrganizationalUnit;
class CUserFilterAdUser;
class CUserFilterAdGroup;
class CUserFilterAdProperty;
class CUserFilterExternalUser;
class CUserFilterInternalUser;

class IUserFilterVisitor {
public:
    virtual ~IUserFilterVisitor() = default;

    virtual void Visit(CUserFilterRecipientsSmtpAddress& filter) = 0;
    virtual void Visit(CUserFilterSmtpAddress& filter) = 0;
    virtual void Visit(CUserFilterOrganizationalUnit& filter) = 0;
    virtual void Visit(CUserFilterAdUser& filter) = 0;
    virtual void Visit(CUserFilterAdGroup& filter) = 0;
    virtual void Visit(CUserFilterAdProperty& filter) = 0;
    virtual void Visit(CUserFilterExternalUser& filter) = 0;
    virtual void Visit(CUserFilterInternalUser& filter) = 0;
};

// Calls the visitor for the first class in the order above that `filter`
// is (the recipient e-mail filter derives from the e-mail filter, so it is
// asked first). A null filter, or one of no listed class, calls nothing.
void DispatchUserFilter(IUserFilter* filter, IUserFilterVisitor& visitor);

// The image of a filter's kind in the kinds' picture strip (bitmap 202):
// -1 until a filter was visited.
struct CUserFilterImageIndex : IUserFilterVisitor {
    void Visit(CUserFilterRecipientsSmtpAddress&) override { index = 0; }
    void Visit(CUserFilterSmtpAddress&) override { index = 0; }
    void Visit(CUserFilterOrganizationalUnit&) override { index = 1; }
    void Visit(CUserFilterAdUser&) override { index = 2; }
    void Visit(CUserFilterAdGroup&) override { index = 3; }
    void Visit(CUserFilterAdProperty&) override { index = 4; }
    void Visit(CUserFilterExternalUser&) override { index = 5; }
    void Visit(CUserFilterInternalUser&) override { index = 6; }

    int index = -1;
};

// The image index of the filter's kind, -1 for none.
int UserFilterImage(IUserFilter* filter);
