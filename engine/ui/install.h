#pragma once
// The UI and text module: widget and label types, the UI system (event system, input module,
// typewriters) and the UI drawing pass.

namespace tarvok::engine {
class Runtime;
void installUi(Runtime& runtime);
}  // namespace tarvok::engine
