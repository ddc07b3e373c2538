// Animator files (content/animators/*.json): read as the content loader reads them, with sprites
// and clips from the game's generated art, then played: every parameter set and triggered in turn
// while the machine advances, as the Animator component drives it.

#include "engine/content/content_loader.h"
#include "engine/render/animator_graph.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  fuzz::writeScratch("animator/animators/fuzz.json", fuzz::text(data, size));
  fuzz::Session session(fuzz::scratch() / "animator");
  std::shared_ptr<const engine::AnimatorGraph> graph;
  try {
    graph = std::static_pointer_cast<const engine::AnimatorGraph>(
        session.runtime().content().resource("animator", "animators/fuzz"));
  } catch (const std::exception& e) {
    tarvok::fuzz::note(e.what());
    return 0;
  }
  engine::AnimatorMachine machine(graph);
  std::vector<const AnimationEventSpec*> fired;
  const auto& parameters = graph->parameters;
  for (int step = 0; step < 64; ++step) {
    if (!parameters.empty()) {
      const auto& p = parameters[static_cast<std::size_t>(step) % parameters.size()];
      if (p.trigger) {
        machine.setTrigger(p.name);
      } else {
        machine.setBool(p.name, !machine.getBool(p.name));
      }
    }
    if (step % 16 == 15 && !graph->states.empty())
      machine.play(graph->states[static_cast<std::size_t>(step / 16) % graph->states.size()].name);
    fired.clear();
    machine.advance(step % 7 == 0 ? 0.5f : 1.0f / 60.0f, fired);
    (void)machine.normalizedTime();
    (void)machine.finished();
    if (const auto* frame = machine.currentFrame()) (void)(*frame)->rect;
  }
  return 0;
}
