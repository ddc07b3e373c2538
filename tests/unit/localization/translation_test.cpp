
/*
 * Checks how text is looked up in the current language, how translation tables are parsed, and
 * whether the game's own table is complete. The fixture parses a small table and installs it in
 * the shared localization object, which the lookups then go through. Since that object outlives
 * each test, TearDown puts back an empty table and English. The last two tests use no fixture:
 * they call the parser and the file loader directly and look only at the table or the error text
 * that comes back.
 */
#include <gtest/gtest.h>

#include "engine/host/log_sink.h"
#include "engine/localization/translation_table.h"
#include "platform/localization.h"

namespace tarvok {
namespace {

// The order counts: the game's table is compared with this list index by index, and the same index
// names the language when a cell is empty.
constexpr const char* kLanguages[] = {"English",    "Spanish", "Catalan",  "German",  "Italian", "French",
                                      "Portuguese", "Russian", "Japanese", "Chinese", "Korean",  "Turkish"};

class Translation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Each row has its cells in the order of "languages". The empty Spanish cell of "Locked" is
    // there for the fallback to English.
    auto table = engine::parseTranslationTable(R"({
      "languages": ["English", "Spanish", "Japanese"],
      "terms": {
        "Points": ["Points", "Puntos", "ポイント"],
        "Locked": ["Locked", "", "ロック中"]
      }})",
                                               error);
    ASSERT_TRUE(table) << error;
    localization().setTable(*table);
    localization().setCurrentLanguage("English");
  }
  void TearDown() override {
    localization().setTable({});
    localization().setCurrentLanguage("English");
  }
};

TEST_F(Translation, FollowsTheCurrentLanguageAndFallsBackToEnglishThenToTheKey) {
  localization().setCurrentLanguage("Spanish");
  EXPECT_EQ(localization().translate("Points"), "Puntos");
  EXPECT_EQ(localization().translate("Locked"), "Locked");  // empty cell
  localization().setCurrentLanguage("Japanese");
  EXPECT_EQ(localization().translate("Locked", true), "ロック中");  // the right-to-left flag changes nothing
  // This language is not in the table at all, so the English column is used.
  localization().setCurrentLanguage("Klingon");
  EXPECT_EQ(localization().translate("Points"), "Points");
}

TEST_F(Translation, AMissingTermShowsItsKeyAndIsLoggedOnce) {
  // The capture starts before the first lookup, since only that one writes to the log.
  engine::LogCapture log;
  EXPECT_EQ(localization().translate("NoSuchTerm"), "NoSuchTerm");
  EXPECT_EQ(localization().translate("NoSuchTerm"), "NoSuchTerm");
  int mentions = 0;
  // The comparison gives 0 or 1, so this counts the log lines that name the key.
  for (const auto& line : log.lines()) mentions += line.find("NoSuchTerm") != std::string::npos;
  EXPECT_EQ(mentions, 1);
}

TEST_F(Translation, ChangingTheLanguageTellsListenersOnlyOnAChange) {
  int fired = 0;
  // The listener holds a reference to a local variable, so it has to be removed before the test
  // returns.
  auto id = localization().languageChanged.add([&] { ++fired; });
  localization().setCurrentLanguage("Spanish");
  localization().setCurrentLanguage("Spanish");
  localization().setCurrentLanguage("English");
  localization().languageChanged.remove(id);
  // SetUp left English active: Spanish fires once, Spanish again does not, and English fires the
  // second time.
  EXPECT_EQ(fired, 2);
}

TEST(TranslationTableFile, BrokenTablesAreRefusedWithThePlaceOfTheFault) {
  // Each broken table is paired with text its error must contain, for most of them the JSON path.
  // "/terms/A", for example, has two cells for one language, and "/terms/A/0" holds a number.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "not valid JSON"},
      {R"({"terms": {}})", "/languages"},
      {R"({"languages": ["English"], "terms": {"A": ["a", "b"]}})", "/terms/A"},
      {R"({"languages": ["English"], "terms": {"A": [3]}})", "/terms/A/0"},
      {R"({"languages": [""], "terms": {}})", "/languages/0"},
  };
  for (const auto& [text, where] : cases) {
    std::string error;
    EXPECT_FALSE(engine::parseTranslationTable(text, error)) << text;
    EXPECT_NE(error.find(where), std::string::npos) << text << " -> " << error;
  }
}

// The game's own table: the twelve languages of the settings in their order, every term
// translated into each of them, and the terms the flow screens and the world map ask for.
TEST(GameTranslationTable, HasEveryLanguageAndEveryTermTheScreensUse) {
  std::string error;
  auto table = engine::loadTranslationTable(std::string(TARVOK_SOURCE_CONTENT) + "/localization/terms.json", error);
  ASSERT_TRUE(table) << error;
  // A wrong count stops the test here, before the loops use the same index for both lists.
  ASSERT_EQ(table->languages.size(), std::size(kLanguages));
  for (std::size_t i = 0; i < std::size(kLanguages); ++i) EXPECT_EQ(table->languages[i], kLanguages[i]);
  for (const char* term :
       {"NewLevelPopup", "Congrats", "Points", "Locked", "InPhase", "RecordUntil", "Level1", "Level2", "Level3"})
    EXPECT_TRUE(table->terms.count(term)) << term;
  for (const auto& [key, row] : table->terms) {
    for (std::size_t i = 0; i < row.size(); ++i) EXPECT_FALSE(row[i].empty()) << key << " in " << kLanguages[i];
  }
}

}  // namespace
}  // namespace tarvok
