#pragma once
// Installs input: the input map (content/input_map.json plus the user's override) and the input
// system that feeds the input players and the touch registry at frame step 1.

namespace tarvok::engine {
class Runtime;
void installInput(Runtime& runtime);
}  // namespace tarvok::engine
