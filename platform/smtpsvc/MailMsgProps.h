// The published identifiers of the SMTP service's message and recipient
// properties that this system reads and writes, and the mail-message results.
#pragma once

#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"

// Message properties.
constexpr DWORD IMMPID_MP_SENDER_ADDRESS_SMTP = 0x1002;
constexpr DWORD IMMPID_MP_SENDER_ADDRESS_X500 = 0x1003;
constexpr DWORD IMMPID_MP_MESSAGE_STATUS = 0x1014;
constexpr DWORD IMMPID_MP_MSG_SIZE_HINT = 0x101F;
constexpr DWORD IMMPID_MP_RFC822_MSG_SUBJECT = 0x1021;
constexpr DWORD IMMPID_MP_MSGCLASS = 0x1030;

// This system's own message property, beside the sink's marker 0xB7C8: the
// errors a sink met while it processed the message (text, one per line),
// for the SMTP service to report.
constexpr DWORD IMMPID_MP_KV_SINK_ERRORS = 0xB7C9;

// Recipient properties.
constexpr DWORD IMMPID_RP_ADDRESS_SMTP = 0x2009;
constexpr DWORD IMMPID_RP_RECIPIENT_FLAGS = 0x200D;
constexpr DWORD IMMPID_RP_DOMAIN = 0x2012;

// Values of IMMPID_MP_MESSAGE_STATUS.
constexpr DWORD MP_STATUS_SUCCESS = 0;
constexpr DWORD MP_STATUS_RETRY = 1;
constexpr DWORD MP_STATUS_ABORT_DELIVERY = 2;
constexpr DWORD MP_STATUS_BAD_MAIL = 3;

// A property that was never set.
constexpr HRESULT MAILMSG_E_PROPNOTFOUND = KV_HRESULT(0x800300FDu);  // STG_E_UNKNOWN
