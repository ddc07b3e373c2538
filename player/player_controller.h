#pragma once
// The hero: reads the input player and the touch registry every frame, runs, turns, jumps,
// crouches, aims, punches or shoots and enters doors; drops in from above at the start of a level;
// keeps track of the floor under his feet; takes hits (shield, a time of ignoring hits, knock-back,
// a red flash and a blink), is healed by hearts, dies and wins; points the way to interactables.
//
// The flow screens, the HUD, the dialogue and the boss are references a level may leave empty:
// `menuController` (the flow screens) hears "NotifyDiying", "Die" and "Win" by name; the HUD, the
// dialogue and the boss take part in the boss fight.

#include <vector>

#include "core/int_variable.h"
#include "core/options.h"
#include "platform/audio.h"
#include "platform/callback_list.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/tween.h"
#include "player/cartridge.h"

namespace tarvok {

class Boss;
class CameraController;
class GameplayCanvasController;
class NarrativeHandler;

class PlayerController : public Component {
 public:
  // Muzzle positions by aim and stance.
  struct Position {
    std::vector<Vec2> posY;
    static void describe(RecordBuilder<Position>& r) { TARVOK_FIELDS(r, posY); }
  };
  // An interactable that shows itself to the hero's pointer.
  struct ElementsNear {
    Ref<Transform> transform;
    int type = 0;  // 0 box, 1 heart, 2 shield, 3 citizen
    friend bool operator==(const ElementsNear&, const ElementsNear&) = default;
  };

  Ref<Component> menuController;
  Ref<GameplayCanvasController> canvasController;
  TemplateRef bullet;
  Ref<CartridgeSpawner> cartridgeSpawner;
  Ref<Transform> gunTransform;
  float fireBackForce = 0;
  float speed = 0;
  float jumpForce = 0;
  Vec2 backForce{200, 200};
  float immuneTime = 1;
  float blinkTime = 0;
  float blinkAmount = 0;
  Tween blinkTween;
  bool startAnimHero = false;
  Ref<Collider> movieCollider;
  TemplateRef heroParticle;
  Ref<ParticleEmitter> smokeParticle;
  Ref<ParticleEmitter> smokeParticle2;
  Ref<Transform> smokeParticlePosition;
  Ref<Collider> punchCollider;
  Vec2 crouchOffset{0, 0};
  Vec2 crouchSize{1, 1};
  Vec2 normalOffset{0, 0};
  Vec2 normalSize{1, 1};
  IntVariable* startLives = nullptr;
  IntVariable* lives = nullptr;
  Ref<Animator> animator;
  Ref<NarrativeHandler> narrativeHandler;
  std::vector<Position> positionGunMatrix;
  Options* options = nullptr;
  IntVariable* score = nullptr;
  Ref<SpriteRenderer> mySpriteRenderer;
  Ref<PhysicsBody> myRigidbody2D;
  Ref<Transform> myTransform;
  Ref<BoxCollider> myCollider;
  bool lookingRight = true;
  bool floor = false;
  bool jumping = false;
  bool crouching = false;
  bool punching = false;
  bool enemyNear = false;
  bool paused = false;
  bool haveGun = false;
  bool movementBlocked = false;
  int inputPlayerID = 0;
  InputPlayer* inputPlayer = nullptr;  // the input system's, valid for the run
  AudioClipRef music;
  AudioClipRef bossMusic;
  AudioClipRef winMusic;
  AudioClipRef dieMusic;
  std::vector<AudioClipRef> shootSound;
  std::vector<AudioClipRef> ouchSound;
  AudioClipRef heroSound;
  AudioClipRef jumpSound;
  std::vector<AudioClipRef> punchSound;
  AudioClipRef fallSound;
  Ref<Boss> boss;
  Ref<CameraController> myCamera;
  // Whatever door's area the hero stands in; entering calls its "LoadLevel".
  Ref<Component> door;
  Ref<SceneObject> shadow;
  Ref<Transform> boxesMarker;
  SpriteRef boxesSprite;
  SpriteRef heartSprite;
  SpriteRef shieldSprite;
  SpriteRef citizenSprite;
  CallbackList startSpawners;
  Ref<SceneObject> boxesMarkerGO;
  Ref<SpriteRenderer> boxesMarkerSprite;
  Ref<Animator> shieldAnimator;
  bool haveShield = false;
  static std::vector<ElementsNear> elementsNear;
  Tween t;
  bool immune = false;
  bool damaged = false;

  static void describe(TypeBuilder<PlayerController>& t);

  // Puts the hero into the air; a force of 0 only marks him as airborne.
  void Jump(float jumpFor, const AudioClipRef& sound);
  void ExecuteAnimationHero();
  void NormalGravity();
  void ChangePaused();
  void SmokeParticle();
  void FullStop();
  void RecoverFromStop();
  void DelayJumpDown();

  // Hits, hearts and shields.
  void TakeDamage(int damage);
  bool GetDamage(int life);
  bool ActivateShield();
  // The outcomes: the lose screen 2 s after death, the win screen 4 s after victory.
  void Die();
  void Win();
  void DelayDie();
  void DelayWin();
  // Died or won: the level's outcome is settled.
  bool outcomeReached() const { return levelOver_; }
  // The boss fight: the intro dialogue 0.5 s after the zone before the arena, the HUD back after
  // it, then the fight.
  void DelayNarrative();
  void EndNarrative();
  void StartFight();
  void DamagedDelay() { damaged = false; }
  void RestartImmune();
  void EndPunching();

  // The input predicates: the input player first, the touch registry beyond +-0.5.
  bool Left() const;
  bool Right() const;
  bool Up() const;
  bool Down() const;
  bool JumpPressed() const;

 protected:
  void onCreate() override;
  void onStart() override;
  void frameTick() override;
  void physicsTick() override;
  void onTriggerStay(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  void onApplicationQuit() override;

 private:
  // The frame tick's steps, in order; each returns false when the frame tick ends there.
  void UpdatePointer();
  bool EnterDoor();
  void RunAndFace();
  void JumpStep();
  void CrouchStep();
  void AimStep();
  void FallStep();
  void AttackStep();
  void Punch();
  void Shoot();

  bool LandFromIntroDrop(const Collider& other);
  void TouchFloor();
  // Both motors of every gamepad that can, when the player allows vibration.
  void Vibrate(float level, float seconds);
  void NotifyMenu(const char* method);
  void PlayOneOf(const std::vector<AudioClipRef>& clips);
  void SetBody(Vec2 offset, Vec2 size);
  void PlaySFX(const AudioClipRef& clip);
  void EnterBossZone(Collider& zone);

  // Died or won: final for the level, so the end of a dialogue or of the HUD's return does not
  // give him back his control.
  bool levelOver_ = false;
};

}  // namespace tarvok
