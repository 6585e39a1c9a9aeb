#include "platform/ns/KeyedArchive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Link(int uid) { return "<dict><key>CF$UID</key><integer>" + std::to_string(uid) + "</integer></dict>"; }

// A keyed archive of `levels` arrays, each holding the next one twice, the last holding
// `text` twice; the class record comes last. Every object is written once.
std::string LayeredArchive(int levels, const std::string& text) {
  const int classUid = levels + 2;
  std::string objects = "<string>$null</string>";
  for (int level = 1; level <= levels; ++level) {
    const std::string next = Link(level + 1);
    objects +=
        "<dict><key>NS.objects</key><array>" + next + next + "</array><key>$class</key>" + Link(classUid) + "</dict>";
  }
  objects += "<string>" + text + "</string>";
  objects += "<dict><key>$classname</key><string>NSArray</string></dict>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
         "<key>$archiver</key><string>NSKeyedArchiver</string>"
         "<key>$top</key><dict><key>root</key>" +
         Link(1) + "</dict><key>$objects</key><array>" + objects + "</array></dict></plist>";
}

// Counts the strings in a decoded tree of arrays and checks they all read `text`.
size_t Leaves(const ns::Value& value, const std::string& text) {
  if (const std::string* leaf = value.asString()) return *leaf == text ? 1 : 0;
  size_t count = 0;
  if (const ns::Value::Array* array = value.asArray())
    for (const ns::Value& member : *array) count += Leaves(member, text);
  return count;
}

TEST(KeyedArchiveTest, ASharedObjectComesBackAtEveryLink) {
  struct Case {
    int levels;
    size_t leaves;
  } cases[] = {{1, 2}, {3, 8}, {10, 1024}};
  for (const Case& c : cases) {
    std::optional<ns::Value> root = ns::unarchiveKeyedArchive(LayeredArchive(c.levels, "shared"));
    ASSERT_TRUE(root) << c.levels;
    EXPECT_EQ(Leaves(*root, "shared"), c.leaves) << c.levels;
  }
}

// 25 KB that stand for a million copies of a 20 KB text: refused at the size bound
// instead of being expanded into 20 GB.
TEST(KeyedArchiveTest, AnArchiveThatExpandsBeyondTheBoundIsRefused) {
  const std::string archive = LayeredArchive(20, std::string(20000, 'x'));
  EXPECT_LT(archive.size(), 25000u);
  EXPECT_FALSE(ns::unarchiveKeyedArchive(archive));
}

TEST(KeyedArchiveTest, AnObjectInsideItselfIsRefused) {
  std::string archive = LayeredArchive(2, "a");
  // The second array holds the first instead of the text.
  const std::string text = Link(3);
  archive.replace(archive.rfind(text), text.size(), Link(1));
  EXPECT_FALSE(ns::unarchiveKeyedArchive(archive));
}

}  // namespace
