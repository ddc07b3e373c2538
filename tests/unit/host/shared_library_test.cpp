// Libraries opened when first needed say why when they cannot be used, instead of crashing later.

#include "engine/host/shared_library.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvok::engine {
namespace {

TEST(SharedLibrary, AMissingLibraryOrFunctionIsRefusedWithItsName) {
  std::string error;
  EXPECT_EQ(openSharedLibrary("libtarvok-no-such-library.so.9", error), nullptr);
  EXPECT_NE(error.find("cannot load libtarvok-no-such-library.so.9"), std::string::npos) << error;

  error.clear();
  void* libc = openSharedLibrary("libc.so.6", error);
  ASSERT_NE(libc, nullptr) << error;
  std::size_t (*length)(const char*) = nullptr;
  ASSERT_TRUE(bindFunction(libc, length, "strlen", error)) << error;
  EXPECT_EQ(length("four"), 4u);
  void (*missing)() = nullptr;
  EXPECT_FALSE(bindFunction(libc, missing, "tarvok_no_such_function", error));
  EXPECT_EQ(missing, nullptr);
  EXPECT_NE(error.find("has no tarvok_no_such_function"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarvok::engine
