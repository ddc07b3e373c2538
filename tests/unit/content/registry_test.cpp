// Registering types: names come from the members, and a name declared twice is refused.

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvok::testing {
namespace {

// Registers small component types in a fresh TypeRegistry per test and checks what was recorded or
// refused. Registration runs the type's static describe, where the macros turn member identifiers
// into the registered names. The types that declare a name twice make that step throw, while Other
// has nothing to declare and serves only to compete for a name already taken.
struct Listed : Component {
  int count = 3;
  float speed = 1.5f;
  bool busy = false;
  void Go() {}
  static void describe(TypeBuilder<Listed>& t) {
    TARVOK_FIELDS(t, count, speed);
    TARVOK_STATE(t, busy);
    TARVOK_METHODS(t, Go);
  }
};

struct FieldTwice : Component {
  int count = 0;
  static void describe(TypeBuilder<FieldTwice>& t) { TARVOK_FIELDS(t, count, count); }
};

struct MethodTwice : Component {
  void Go() {}
  static void describe(TypeBuilder<MethodTwice>& t) {
    TARVOK_METHODS(t, Go);
    // The macro above has already registered Go under its own identifier, so this explicit call
    // supplies the second "Go".
    t.method("Go", &MethodTwice::Go);
  }
};

struct Other : Component {
  static void describe(TypeBuilder<Other>&) {}
};

TEST(Registry, MemberListsNameFieldsStateAndMethodsInOrder) {
  TypeRegistry r;
  r.component<Listed>("Listed");
  const TypeInfo* info = r.find("Listed");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->fields.size(), 3u);
  EXPECT_EQ(info->fields[0].name, "count");
  EXPECT_EQ(info->fields[1].name, "speed");
  EXPECT_EQ(info->fields[2].name, "busy");
  // Fields and state share one list in declaration order; what sets state apart is this flag.
  EXPECT_TRUE(info->fields[2].readOnly);
  EXPECT_FALSE(info->fields[0].readOnly);
  Listed l;
  EXPECT_EQ(info->fields[1].dump(&l), Json(1.5f));
  ASSERT_NE(info->method("Go"), nullptr);
  EXPECT_EQ(info->method("Go")->key, MethodKey::of(&Listed::Go));
}

TEST(Registry, NamesDeclaredTwiceAreErrors) {
  TypeRegistry r;
  EXPECT_THROW(r.component<FieldTwice>("FieldTwice"), std::logic_error);
  EXPECT_THROW(r.component<MethodTwice>("MethodTwice"), std::logic_error);
  r.component<Listed>("Shared");
  EXPECT_NO_THROW(r.component<Listed>("Shared"));  // the same type again (a second runtime)
  EXPECT_THROW(r.component<Other>("Shared"), std::logic_error);
  // The reverse of the case above: a type already known as "Shared" may not take a second name.
  EXPECT_THROW(r.component<Listed>("AnotherName"), std::logic_error);
}

}  // namespace
}  // namespace tarvok::testing
