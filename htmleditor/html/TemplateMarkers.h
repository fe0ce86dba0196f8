// What a template holds that the engine would act on instead of keeping,
// carried across its parsing in a form it keeps, and given back as written:
// - the removable-block tags {rt} and {/rt} between table rows or cells: an
//   HTML parser moves such text out in front of the table, so the block
//   would come back empty and the row could no longer be removed; they
//   travel as comments, which stay where they are;
// - a refresh a meta element declares: the engine would replace the
//   template with the page it names (about:blank too); its http-equiv
//   travels under a name that means nothing.
#pragma once

#include <QString>

namespace Html {

// The markup with every {rt} and {/rt} that stands directly in a table,
// table section or row (not in a cell) turned into a marker comment, and
// every meta refresh made inert.
QString ProtectTemplateMarkers(const QString& html);

// The text of the comment that stands for {rt} (open) or {/rt} in the
// engine's document; a comment made with it is saved as the tag.
QString RemovableBlockMarker(bool open);

// The markup with every marker comment turned back into its tag and every
// inert refresh back into a refresh.
QString RestoreTemplateMarkers(const QString& html);

}  // namespace Html
