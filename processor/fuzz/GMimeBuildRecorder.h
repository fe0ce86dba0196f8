// What GMime built while one message went through the processing: every
// message tree its parser made and every address list anyone parsed after
// it. The fuzz program defines GMime's two entry points itself, so the
// processing library's calls reach them first; each hands the call on to
// GMime and keeps (a reference to) what it built.
#pragma once

#include <gmime/gmime.h>

#include <cstddef>
#include <vector>

namespace ProcessingLimits {

// What one address list holds, walked as GMime built it.
struct AddressCounts {
    size_t addresses = 0;  // addresses and groups, members of groups too
    size_t groups = 0;
    size_t groupDepth = 0;  // groups inside groups, at the deepest
};
AddressCounts CountAddresses(InternetAddressList* list);

struct GMimeBuilds {
    std::vector<GMimeMessage*> messages;    // one reference each
    std::vector<AddressCounts> laterParses; // address lists parsed outside a message's parse
};

// Called with each message tree as its parse returns it, before anything
// else changes it (null: none).
void SetParsedHook(void (*hook)(GMimeMessage* message));

// Starts keeping what GMime builds (dropping what was kept before).
void StartRecording();
// Stops and hands over what was kept; ReleaseBuilds drops the references.
GMimeBuilds StopRecording();
void ReleaseBuilds(GMimeBuilds& builds);

}  // namespace ProcessingLimits
