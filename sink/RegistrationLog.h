// register.log beside the sink: after every registration and unregistration
// a title and a dump of everything the event-binding store holds (source
// types, their event types and sources, and each source's bindings per event
// type), so an administrator can see where the sink is bound. Lines end in
// CR LF; texts are ANSI.
#pragma once

#include <ostream>

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/SeoInterfaces.h"
#include "platform/win32/WinTypes.h"

// Rewrites "register.log" in the folder of `module`. Errors end the dump
// where they happen and are not reported (what was written stays).
void WriteRegistrationLog(HMODULE module, const char* title);
// Writes the file at `path` (ANSI); a file that cannot be opened is skipped.
// Raises what the dump raises.
void WriteRegistrationLogFile(const char* path, const char* title);
void WriteSourceTypesLog(std::ostream& out);
void WriteBindingsLog(std::ostream& out, IEventSource* source, IEventType* eventType);
