#pragma once

// Drops Qt's note that XDG_RUNTIME_DIR is unset (Qt then uses a private folder of its own, which
// is all the programs need); every other message goes to the handler that was in place.
void QuietenRuntimeFolderNote();
