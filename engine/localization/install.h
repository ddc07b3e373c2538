#pragma once
// Installs the translation table of the content folder (localization/terms.json) into the
// localization service. A broken or missing table is logged; term keys then show as themselves.

namespace tarvok::engine {
class Runtime;
void installLocalization(Runtime& runtime);
}  // namespace tarvok::engine
