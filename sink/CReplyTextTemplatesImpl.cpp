/*
 * Forwards each request to the one reader under the object's lock, so template reads and
 * SetServices never overlap on the shared reader.
 */
#include "sink/CReplyTextTemplatesImpl.h"

void CReplyTextTemplatesImpl::GetTextTemplate(BSTR* out)
{
    ObjectLock lock(this);
    m_reader.GetTextTemplate(out);
}

void CReplyTextTemplatesImpl::GetHtmlTemplate(BSTR* out)
{
    ObjectLock lock(this);
    m_reader.GetHtmlTemplate(out);
}

void CReplyTextTemplatesImpl::GetRtfTemplate(BSTR* out)
{
    ObjectLock lock(this);
    m_reader.GetRtfTemplate(out);
}

void CReplyTextTemplatesImpl::SetServices(IServicesContainer* services)
{
    ObjectLock lock(this);
    m_reader.SetServices(services);
}
