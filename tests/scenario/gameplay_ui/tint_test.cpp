// The camera's full-screen tints: fades on unscaled time, the pass on only while a tint shows.

#include <gtest/gtest.h>

#include "engine/host/runtime.h"
#include "gameplay_ui/tint_image_effect_script.h"
#include "platform/application.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

class Tint : public ::testing::Test {
 protected:
  explicit Tint(const char* dialogShader = "tint/dialog")
      : rt_({{"assets/dialog.json", std::string(R"({"type": "Material", "fields": {"shader": ")") + dialogShader +
                                        R"(", "floats": {"_Alpha": 0.7}}})"},
             {"assets/die.json", R"({"type": "Material", "fields": {"shader": "tint/die"}})"},
             {"assets/win.json", R"({"type": "Material", "fields": {"shader": "tint/win"}})"},
             {"assets/newlevel.json", R"({"type": "Material", "fields": {"shader": "tint/newlevel"}})"}}) {
    rt_.loadObjects(R"([{"name": "Camera", "components": [{"type": "TintImageEffectScript", "fields": {
        "material": "assets/dialog", "dieMaterial": "assets/die", "endMaterial": "assets/win",
        "newLevelMaterial": "assets/newlevel"}}]}])");
    tint_ = findObject("Camera")->getComponent<TintImageEffectScript>();
  }
  float alphaOf(Material* m) { return m->getFloat("_Alpha"); }
  void seconds(float s) { rt_.frames(static_cast<int>(s * 60 + 0.5f)); }

  TestRuntime rt_;
  TintImageEffectScript* tint_ = nullptr;
};

TEST_F(Tint, StartsClearAndOffThenFadesOnUnscaledTime) {
  EXPECT_FALSE(tint_->enabled());
  EXPECT_TRUE(tint_->canRun);
  EXPECT_FLOAT_EQ(alphaOf(tint_->material), 0);  // whatever the asset said
  app().setTimeScale(0);                         // paused: the fades still run
  tint_->SetOn(0.3f);
  EXPECT_TRUE(tint_->enabled());
  seconds(0.15f);
  EXPECT_GT(alphaOf(tint_->material), 0.1f);
  EXPECT_LT(alphaOf(tint_->material), 1);
  seconds(0.2f);
  EXPECT_FLOAT_EQ(alphaOf(tint_->material), 1);
  EXPECT_EQ(tint_->passMaterial(), tint_->material);
  tint_->SetOff(0.3f);
  EXPECT_TRUE(tint_->enabled());  // on until the fade ends
  seconds(0.4f);
  EXPECT_FLOAT_EQ(alphaOf(tint_->material), 0);
  EXPECT_FALSE(tint_->enabled());
}

TEST_F(Tint, EachKindUsesItsMaterialAndDieAtZeroIsFullAtOnce) {
  EXPECT_TRUE(tint_->SetOnDie(0));
  rt_.frames(1);
  EXPECT_FLOAT_EQ(alphaOf(tint_->dieMaterial), 1);
  EXPECT_EQ(tint_->passMaterial(), tint_->dieMaterial);
  tint_->SetOffDie();  // no fade: the pass goes at once, the die tint stays where it was
  EXPECT_FALSE(tint_->enabled());
  EXPECT_FLOAT_EQ(alphaOf(tint_->dieMaterial), 1);
  tint_->SetOnEnd(0.3f);
  EXPECT_EQ(tint_->type, TintImageEffectScript::Type::Win);
  tint_->SetOnNewLevel(2);
  seconds(2.1f);
  EXPECT_FLOAT_EQ(alphaOf(tint_->newLevelMaterial), 1);
  tint_->SetOffNewLevel(2);
  seconds(2.1f);
  EXPECT_FLOAT_EQ(alphaOf(tint_->newLevelMaterial), 0);
  EXPECT_FALSE(tint_->enabled());
}

TEST_F(Tint, PausingAgainDuringTheResumeFadeKeepsTheTint) {
  tint_->SetOn(0.3f);
  seconds(0.4f);
  tint_->SetOff(0.3f);  // resume
  seconds(0.1f);
  tint_->SetOn(0.3f);  // paused again before the fade-off ended
  seconds(0.5f);
  EXPECT_TRUE(tint_->enabled());
  EXPECT_FLOAT_EQ(alphaOf(tint_->material), 1);  // the later fade ends last and leaves its target
}

class TintWithoutShader : public Tint {
 protected:
  TintWithoutShader() : Tint("no/such/shader") {}
};

TEST_F(TintWithoutShader, NothingTintsAndTheLoseScreenIsTold) {
  EXPECT_FALSE(tint_->canRun);
  EXPECT_FALSE(tint_->SetOnDie(0));
  tint_->SetOn(0.3f);
  tint_->SetOnEnd(0.3f);
  tint_->SetOnNewLevel(0.3f);
  seconds(0.5f);
  EXPECT_FALSE(tint_->enabled());
  EXPECT_FLOAT_EQ(alphaOf(tint_->endMaterial), 0);
  tint_->setEnabled(true);
  tint_->SetOffDie();  // still switches the pass off
  EXPECT_FALSE(tint_->enabled());
}

}  // namespace
}  // namespace tarvok::testing
