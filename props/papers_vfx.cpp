#include "props/papers_vfx.h"

namespace tarvok {

namespace {
constexpr float kCentre = 0.08f;  // units either side that count as right over the papers
}

const char* PapersVFX::ClipFor(float d) {
  if (d > -kCentre && d < kCentre) return "PaperCenter";
  if (d <= -kCentre) return "PaperLeft";  // the intruder is on the right
  return "PaperRight";
}

void PapersVFX::onCreate() {
  myAnimation = getComponent<ClipPlayer>();
  myCollider = getComponent<Collider>();
  myTransform = &transform();
}

void PapersVFX::onTriggerEnter(Collider& other) {
  if (myCollider && !myCollider->enabled()) return;  // they react once
  const float d = myTransform->position().x - other.transform().position().x;
  if (myAnimation) myAnimation->play(ClipFor(d));
  if (myCollider) myCollider->setEnabled(false);
}

}  // namespace tarvok
