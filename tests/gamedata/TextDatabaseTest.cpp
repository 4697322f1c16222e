#include "gamedata/TextDatabase.h"

#include "tests/fixtures/LdbBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using zov::fixtures::LdbBuilder;
using zov::game::app::TextDatabase;
using zov::game::app::TextTable;
using Bytes = std::vector<std::uint8_t>;

const std::u16string kNotTranslated = u"(Not translated)";

void PutText32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A database over in-memory files that counts the reads.
struct Files {
  std::map<std::string, Bytes> files;
  int reads = 0;
  TextDatabase Database() {
    return TextDatabase([this](const std::string& name, Bytes& out) {
      ++reads;
      auto it = files.find(name);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    });
  }
};

Bytes MenuFile() {
  return LdbBuilder()
      .AddEntry("Start", "start.lip", "start.wav", "ignored")
      .AddEntry("Quit")
      .AddEntry("Blank")
      .AddLanguage("english", {u"Start game", u"Quit", u""})
      .AddLanguage("German", {u"Spiel starten", u"Beenden", u"Leer"})
      .Build();
}

TEST(TextDatabaseTest, ParseRefusesMalformedFiles) {
  const Bytes good = LdbBuilder().AddEntry("a").AddEntry("b").AddLanguage("english", {u"A", u"B"}).Build();
  Bytes countTooBig = good;
  PutText32(countTooBig, 4, 0x40000000);
  Bytes keyOffsetPast = good;
  PutText32(keyOffsetPast, 8, static_cast<std::uint32_t>(good.size() + 1));
  Bytes keySizePast = good;
  PutText32(keySizePast, 12, static_cast<std::uint32_t>(good.size()));
  Bytes empty496 = LdbBuilder().Build();
  ASSERT_EQ(empty496.size(), 496u);

  const std::pair<const char*, std::pair<Bytes, int>> cases[] = {
      {"empty", {Bytes{}, -1}},
      {"495 bytes", {Bytes(good.begin(), good.begin() + 495), -1}},
      {"496 bytes, no entries", {empty496, 0}},
      {"well formed", {good, 2}},
      {"count beyond the key block", {countTooBig, -1}},
      {"key block offset past the end", {keyOffsetPast, -1}},
      {"key block size past the end", {keySizePast, -1}},
  };
  for (const auto& [label, c] : cases) {
    SCOPED_TRACE(label);
    TextDatabase database;
    TextTable* table = database.LoadFromMemory(c.first.data(), c.first.size(), label);
    if (c.second < 0) {
      EXPECT_EQ(table, nullptr);
    } else {
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->Entries().size(), static_cast<std::size_t>(c.second));
    }
  }
}

TEST(TextDatabaseTest, LooksUpTextsByKey) {
  Files files;
  files.files["menu.ldb"] = MenuFile();
  files.files["level.ldb"] = LdbBuilder()
                                 .AddEntry("Blank", "other.lip")
                                 .AddEntry("Door")
                                 .AddLanguage("english", {u"Not empty here", u"A door"})
                                 .Build();
  TextDatabase database = files.Database();
  TextTable* menu = database.Get("menu.ldb");
  TextTable* level = database.Get("level.ldb");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(database.Get("Menu.ldb"), menu);
  EXPECT_EQ(database.Get("missing.ldb"), nullptr);

  EXPECT_EQ(std::u16string(database.Lookup("START", nullptr)), u"Start game");
  EXPECT_EQ(std::u16string(database.Lookup("door", nullptr)), u"A door");
  EXPECT_EQ(std::u16string(database.Lookup("door", menu)), kNotTranslated);
  // The first table holding the key decides, even with an empty text.
  EXPECT_EQ(std::u16string(database.Lookup("Blank", nullptr)), kNotTranslated);
  EXPECT_EQ(std::u16string(database.Lookup("Blank", level)), u"Not empty here");
  EXPECT_EQ(std::u16string(database.Lookup("nothing", nullptr)), kNotTranslated);
  EXPECT_EQ(database.Lookup("nothing", nullptr), database.Lookup("other", menu));

  EXPECT_STREQ(database.LookupLipSync("start", nullptr), "start.lip");
  EXPECT_STREQ(database.LookupSound("Start", menu), "start.wav");
  EXPECT_STREQ(database.LookupLipSync("Quit", nullptr), "");
  EXPECT_STREQ(database.LookupLipSync("blank", nullptr), "");
  EXPECT_EQ(database.LookupLipSync("nothing", nullptr), nullptr);
  EXPECT_EQ(database.LookupSound("nothing", nullptr), nullptr);
}

TEST(TextDatabaseTest, SwitchesLanguages) {
  Files files;
  files.files["menu.ldb"] = MenuFile();
  files.files["english.ldb"] = LdbBuilder().AddEntry("Hi").AddLanguage("english", {u"Hi"}).Build();
  TextDatabase database = files.Database();
  database.SetLanguage("german");
  EXPECT_EQ(files.reads, 0);
  TextTable* menu = database.Get("menu.ldb");
  TextTable* english = database.Get("english.ldb");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->CurrentLanguage(), "German");
  EXPECT_EQ(std::u16string(database.Lookup("start", nullptr)), u"Spiel starten");
  EXPECT_EQ(std::u16string(database.Lookup("blank", nullptr)), u"Leer");
  EXPECT_EQ(english->CurrentLanguage(), "english");  // no German record: stays in English
  EXPECT_EQ(std::u16string(database.Lookup("hi", nullptr)), u"Hi");

  const int reads = files.reads;
  database.SetLanguage("GERMAN");
  EXPECT_EQ(files.reads, reads);  // already current: nothing is read

  database.SetLanguage("English");
  EXPECT_EQ(std::u16string(database.Lookup("start", nullptr)), u"Start game");
  EXPECT_EQ(std::u16string(database.Lookup("blank", nullptr)), kNotTranslated);
  database.SetLanguage("french");
  EXPECT_EQ(menu->CurrentLanguage(), "english");
  EXPECT_EQ(database.FormatPath("Sound\\%s\\npc.wav"), "Sound\\french\\npc.wav");
  EXPECT_EQ(database.FormatPath("%s%%%d%s"), "french%%d%s");
  EXPECT_EQ(database.FormatPath(std::string(300, 'x').c_str()).size(), 255u);
}

TEST(TextDatabaseTest, MemoryTablesSwitchThroughTheReader) {
  const Bytes file = MenuFile();
  Files files;
  TextDatabase database = files.Database();
  TextTable* table = database.LoadFromMemory(file.data(), file.size(), "embedded");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(database.LoadFromMemory(nullptr, 0, "EMBEDDED"), table);
  EXPECT_EQ(std::u16string(database.Lookup("quit", table)), u"Quit");
  database.SetLanguage("german");  // the reader cannot read "embedded": the texts stay
  EXPECT_EQ(std::u16string(database.Lookup("quit", table)), u"Quit");
  files.files["embedded"] = file;
  database.SetLanguage("english");
  database.SetLanguage("german");
  EXPECT_EQ(std::u16string(database.Lookup("quit", table)), u"Beenden");
  // A block from another file is never taken as a language of this one.
  table->LoadLanguage("english", LdbBuilder().AddEntry("Start").AddLanguage("english", {u"X"}).Build());
  EXPECT_EQ(std::u16string(database.Lookup("start", table)), u"Spiel starten");
}

TEST(TextDatabaseTest, ShortBlocksLeaveTheLastEntriesEmpty) {
  // Texts: the German block stops in the middle of the second text.
  Bytes file = LdbBuilder()
                   .AddEntry("one")
                   .AddEntry("two")
                   .AddEntry("three")
                   .AddLanguage("english", {u"1", u"2", u"3"})
                   .AddLanguage("german", {u"eins", u"zwei", u"drei"})
                   .Build();
  PutText32(file, 16 + 32 * 1 + 4, 13);  // "eins" and its end, then 'z' and half of 'w'
  // Keys: the block cut to 12 bytes, "one\0\0\0\0two\0\0", with the count kept at 3.
  PutText32(file, 12, 12);
  Files files;
  files.files["short.ldb"] = file;
  TextDatabase database = files.Database();
  TextTable* table = database.Get("short.ldb");
  ASSERT_NE(table, nullptr);
  database.SetLanguage("german");
  ASSERT_EQ(table->Entries().size(), 3u);
  EXPECT_EQ(table->Entries()[0].key, "one");
  EXPECT_EQ(table->Entries()[1].key, "two");
  EXPECT_EQ(table->Entries()[2].key, "");
  EXPECT_EQ(table->Entries()[0].text, u"eins");
  EXPECT_EQ(table->Entries()[1].text, u"z");
  EXPECT_EQ(table->Entries()[2].text, u"");
  EXPECT_TRUE(table->Entries()[2].hasText);
}

TEST(TextDatabaseTest, LanguageIds) {
  const std::pair<int, const char*> cases[] = {{1, "english"}, {3, "german"}, {4, "french"}, {5, "spanish"},
                                               {6, "italian"}, {2, "english"}, {-1, "english"}, {7, "english"}};
  for (const auto& [id, name] : cases) EXPECT_STREQ(zov::game::app::LanguageName(id), name) << id;
  EXPECT_EQ(zov::game::app::CaseInsensitiveCompare("ABC", "abc"), 0);
  EXPECT_LT(zov::game::app::CaseInsensitiveCompare("abc", "abd"), 0);
}

}  // namespace
