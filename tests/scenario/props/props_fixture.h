#pragma once
// Small scenes of the shipped props beside the shipped hero, on floors written in the test (the
// fight fixture's), and ways to strike, drop and walk into them.

#include <string>

#include "props/box.h"
#include "props/citizen.h"
#include "props/glass_ceiling.h"
#include "props/pickups.h"
#include "props/pidgeon.h"
#include "props/platform_move_physics.h"
#include "props/street_props.h"
#include "tests/scenario/fight/fight_fixture.h"

namespace tarvok::testing {

class Props : public Fight {
 protected:
  // A shipped prop template placed at (x, y); `components` overrides its components (a JSON list).
  static std::string prop(const std::string& templ, const std::string& name, float x, float y = 0,
                          const std::string& components = "") {
    return R"({"template": "templates/)" + templ + R"(", "name": ")" + name + R"(", "position": [)" + num(x) + ", " +
           num(y) + "]" + (components.empty() ? "" : R"(, "components": )" + components) + "}";
  }
  // A hero-side blow (a punch area that stays) at (x, y), switched off until blow(name).
  static std::string blowAt(const std::string& name, float x, float y) {
    return R"({"name": ")" + name + R"(", "layer": "PlayerHit", "active": false, "position": [)" + num(x) + ", " +
           num(y) + R"(],
      "components": [{"type": "PhysicsBody", "fields": {"gravityScale": 0}},
                     {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [0.3, 0.3]}},
                     {"type": "Bullet", "fields": {"punch": true}}]})";
  }
  // A plain body of the given name falling from (x, y).
  static std::string dropped(const std::string& name, float x, float y, const std::string& layer = "Default") {
    return R"({"name": ")" + name + R"(", "layer": ")" + layer + R"(", "position": [)" + num(x) + ", " + num(y) +
           R"(], "components": [{"type": "PhysicsBody"}, {"type": "BoxCollider", "fields": {"size": [0.3, 0.3]}}]})";
  }
  // Switches on a root object that starts off (findObject sees active objects only).
  void activate(const std::string& name) const {
    for (SceneObject* o : hero()->object().scene().rootObjects())
      if (o->name() == name) o->setActive(true);
  }
  static int recordsOf(int type) {
    int n = 0;
    for (const auto& e : PlayerController::elementsNear) n += e.type == type;
    return n;
  }
  template <class T>
  static T* component(const std::string& name) {
    SceneObject* o = findObject(name);
    return o ? o->getComponentInChildren<T>(true) : nullptr;
  }
  // Walks the hero toward x (right or left) until he passes it, at most `limit` seconds.
  void walkTo(float x, float limit = 6) {
    const bool right = x > heroAt().x;
    hold("Move Horizontal", right ? 1.f : -1.f);
    for (int i = 0; i < int(limit * 60) && (right ? heroAt().x < x : heroAt().x > x); ++i) frames(1);
    release("Move Horizontal");
    frames(1);
  }
};

}  // namespace tarvok::testing
