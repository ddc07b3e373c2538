#pragma once
// What every enemy offers the hero's blows and the spawners: it can be hit, and it can be frozen
// for good. Hero-side punches and shots reach enemies only through this.

namespace tarvok {

class IEnemyInterface {
 public:
  virtual ~IEnemyInterface() = default;
  // Whether the hit counted: on true the blow shows its impact, on false it shows none.
  virtual bool TakeDamage(int damage) = 0;
  // Freezes the enemy: it no longer moves or attacks.
  virtual void Stop() = 0;
};

}  // namespace tarvok
