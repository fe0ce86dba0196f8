// What the sink checks of its installation for "KvSmtpSvc check": the rules
// in settings.dat and the directory, as the process's user sees them. The
// SMTP service finds it as the export KvCheckInstallation of the module.
#pragma once

extern "C" {

// Called once per line; `problem` is nonzero for a line that names a
// problem: 2 for one that keeps the service from starting (its user cannot
// read what it reads for every message), 1 for any other.
using KvCheckReportFunc = void (*)(void* context, int problem, const char* text);

// Reports every line; returns the number of problems.
__attribute__((visibility("default"))) int KvCheckInstallation(KvCheckReportFunc report, void* context);
}
