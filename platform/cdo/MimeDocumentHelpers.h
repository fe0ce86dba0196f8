// Helpers the MimeDocument sources share: questions asked of GMime objects
// and access to a part's content.
#pragma once

#include <gmime/gmime.h>

#include <string>

namespace Cdo::detail {

// GMime is set up once per process, before its first use.
void EnsureGMime();

bool EqualsNoCase(const char* a, const char* b);
bool IsMultipartOf(GMimeObject* object, const char* subtype);
bool IsAttachmentDisposition(GMimeObject* object);
// Content stored as it is (no base64, quoted-printable or uuencode).
bool IsIdentityEncoding(GMimeContentEncoding encoding);
// The root of a multipart/related: the part its start parameter names, else the first.
GMimeObject* RelatedRoot(GMimeObject* related);
std::string DecodedContent(GMimePart* part);
// The part's content becomes `encoded`, kept as it is (no copy).
void SetContent(GMimePart* part, std::string encoded, GMimeContentEncoding encoding);
// The boundary the header names. GMime's own getter makes one up when there
// is none and writes the whole type anew, which takes GMime minutes on some
// damaged parameter lists: the header is only ever read here, and written
// through its raw value.
const char* BoundaryParameter(GMimeObject* multipart);

}  // namespace Cdo::detail
