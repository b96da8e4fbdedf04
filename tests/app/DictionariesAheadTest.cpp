// The desktop program reads its dictionaries on a thread of their own while it makes its window:
// Start then finds exactly what it would have read itself, asks the same question when the main
// dictionary is missing, and an end before Start saves nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/AppFixture.h"

namespace {

class DictionariesAheadTest : public AppFixture {
 protected:
  DictionariesAheadTest() {
    app.reset();
    dir.Write("data/Quorlix/userdict.txt", "Tessaly\nnginx\n");
  }
};

TEST_F(DictionariesAheadTest, StartTakesTheListsReadAhead) {
  app = std::make_unique<TTessalyApp>(services);
  ASSERT_TRUE(app->Start());
  const TSpellingDictionaries& read = app->Dictionaries;
  auto ahead = std::make_unique<TTessalyApp>(services);
  ahead->ReadDictionariesAhead();
  ASSERT_TRUE(ahead->Start());
  const TSpellingDictionaries& taken = ahead->Dictionaries;
  EXPECT_TRUE(taken.Loaded());
  EXPECT_EQ(taken.MainFile, read.MainFile);
  EXPECT_EQ(taken.UserFile, read.UserFile);
  EXPECT_EQ(taken.MainList.Text(), read.MainList.Text());
  EXPECT_EQ(taken.UserList.Text(), read.UserList.Text());
  EXPECT_TRUE(taken.UserList.Contains("nginx"));
  EXPECT_GT(taken.MainList.Count(), 10);
}

TEST_F(DictionariesAheadTest, AMissingMainDictionaryIsAskedAboutByStart) {
  std::filesystem::remove(dir.File("app/english.txt"));
  app = std::make_unique<TTessalyApp>(services);
  app->ReadDictionariesAhead();
  EXPECT_TRUE(ask.Log.empty());  // nothing is asked before the window is there
  ask.QueueAnswer(platform::Answer::No);
  EXPECT_FALSE(app->Start());
  EXPECT_EQ(ask.TextsOf("YesNo"), std::vector<std::string>{TSpellingDictionaries::MissingDictionaryQuestion});
  EXPECT_FALSE(app->Dictionaries.Loaded());
}

TEST_F(DictionariesAheadTest, AnEndBeforeStartLeavesTheUserDictionaryAlone) {
  const std::string user = dir.File("data/Quorlix/userdict.txt");
  app = std::make_unique<TTessalyApp>(services);
  app->ReadDictionariesAhead();
  app.reset();
  EXPECT_EQ(ReadFileText(user), "Tessaly\nnginx\n");  // not written again (with other line ends)
}

}  // namespace
