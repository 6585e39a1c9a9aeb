/*
 * Checks the table view model, which maps between section and row positions and string keys. A
 * section carries either a bare item count or a list of item keys, and the model answers lookups
 * in both directions and compares itself with other models. The tests share one sample of four
 * sections, covering a plain count, two key lists with one key in common, and an empty section
 * with an offset. They pin down what lookups give for absent keys and positions out of range, and
 * when two models count as equal.
 */
#include "app/toolkit/QVTableViewModel.h"

#include <gtest/gtest.h>

namespace {

using Keys = std::vector<std::string>;
using S = QVTableViewModelSection;

// Builds new section objects on every call, so two models made from it share no pointers and can
// be equal only by content. The key "notes" is in two sections on purpose.
QVTableViewModel::Sections SampleSections() {
  return {S::infoWithKeyAndItemCount("counted", 3), S::infoWithKeyAndItemKeys("overview", Keys{"name", "notes"}),
          S::infoWithKeyAndItemKeys("more", Keys{"photo", "notes"}), S::infoWithKeyOffsetAndItemCount("source", 7, 0)};
}

TEST(QVTableViewModelTest, RowCountsAndKeysPerSectionForm) {
  auto model = QVTableViewModel::modelWithSections(SampleSections());
  ASSERT_EQ(model->sectionCount(), 4);
  EXPECT_EQ(model->rowCountForSection(0), 3);
  // A section made from a count has rows but no keys, so callers must handle an empty key even for
  // a valid row.
  for (int64_t row = 0; row < 3; ++row) EXPECT_FALSE(model->infoForSection(0)->keyForItem(row));
  EXPECT_EQ(model->rowCountForSection(1), 2);
  EXPECT_EQ(model->infoForSection(1)->keyForItem(1), "notes");
  // Row 2 is one past the two keys; the lookup gives an empty result instead of reading beyond the
  // list.
  EXPECT_FALSE(model->infoForSection(1)->keyForItem(2));
  EXPECT_EQ(model->rowCountForSection(3), 0);
  EXPECT_EQ(model->infoForSection(3)->offset(), 7);
  EXPECT_FALSE(model->infoForSection(3)->keyForItem(0));

  // A count wins over keys once set.
  auto section = S::infoWithKeyAndItemKeys("k", Keys{"a", "b"});
  // Five rows now replace the two from the keys, and the keys are no longer handed out either, as
  // the last check shows.
  section->setItemCount(5);
  EXPECT_EQ(QVTableViewModel({section}).rowCountForSection(0), 5);
  EXPECT_FALSE(section->keyForItem(0));
}

TEST(QVTableViewModelTest, KeyAndIndexPathRoundTrips) {
  auto model = QVTableViewModel::modelWithSections(SampleSections());
  // Covers just the two sections with keys; the others have none to look up.
  for (int64_t s = 1; s <= 2; ++s) {
    for (int64_t row = 0; row < 2; ++row) {
      auto key = model->keyForIndexPath(ui::IndexPath::forRow(row, s));
      ASSERT_TRUE(key);
      auto path = model->indexPathForKey(*key);
      ASSERT_TRUE(path);
      // "notes" is in sections 1 and 2: the first section holding it wins.
      if (*key == "notes") {
        EXPECT_EQ(*path, ui::IndexPath::forRow(1, 1));
      } else {
        EXPECT_EQ(*path, ui::IndexPath::forRow(row, s));
      }
    }
  }
  EXPECT_FALSE(model->indexPathForKey("absent"));
  EXPECT_EQ(model->indexOfSectionWithKey("more"), 2);
  // A missing section gives the largest 64-bit value and not -1, so a check for a negative index
  // would not catch it.
  EXPECT_EQ(model->indexOfSectionWithKey("absent"), INT64_MAX);
  EXPECT_EQ(model->indexOfSectionWithKey("absent"), 9223372036854775807LL);
  // Four sections end at index 3, so 4 is the first position past the end.
  EXPECT_EQ(model->infoForSection(4), nullptr);
  EXPECT_EQ(model->infoForSection(-1), nullptr);
  EXPECT_FALSE(model->keyForIndexPath(ui::IndexPath::forRow(0, 4)));
  EXPECT_FALSE(model->keyForIndexPath(ui::IndexPath::forRow(-1, 1)));
}

TEST(QVTableViewModelTest, EqualityRules) {
  auto a = QVTableViewModel::modelWithSections(SampleSections());
  auto b = QVTableViewModel::modelWithSections(SampleSections());
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_TRUE(a->isEqualToModel(a.get()));
  EXPECT_FALSE(a->isEqual(nullptr));

  // Each entry swaps one section of the sample for one that differs in the named respect, with
  // index giving its position.
  struct Change {
    const char* what;
    std::shared_ptr<S> section;
    size_t index;
  };
  const Change changes[] = {
      {"item key", S::infoWithKeyAndItemKeys("overview", Keys{"name", "photo"}), 1},
      {"count", S::infoWithKeyAndItemCount("counted", 4), 0},
      {"offset", S::infoWithKeyOffsetAndItemCount("source", 8, 0), 3},
      {"key", S::infoWithKeyAndItemCount("other", 3), 0},
      {"keys vs none", S::infoWithKeyAndItemKeys("source", std::nullopt), 3},
  };
  for (const auto& change : changes) {
    auto sections = SampleSections();
    sections[change.index] = change.section;
    auto changed = QVTableViewModel::modelWithSections(sections);
    EXPECT_FALSE(a->isEqual(changed.get())) << change.what;
    // Asked the other way round too, since equality has to give the same answer from both sides.
    EXPECT_FALSE(changed->isEqualToModel(a.get())) << change.what;
  }
  auto shorter = SampleSections();
  shorter.pop_back();
  EXPECT_FALSE(a->isEqual(QVTableViewModel::modelWithSections(shorter).get()));

  // Missing keys equal nothing, except the very same section.
  auto noKey1 = S::infoWithKeyAndItemCount(std::nullopt, 1);
  auto noKey2 = S::infoWithKeyAndItemCount(std::nullopt, 1);
  // The two sections match in everything, but neither has a key, so they are not equal; only
  // identity makes a section without a key equal to itself.
  EXPECT_FALSE(noKey1->isEqual(noKey2.get()));
  EXPECT_TRUE(noKey1->isEqual(noKey1.get()));
  // The models are separate objects, but the first two hold the same section pointer, and that
  // alone makes them equal.
  QVTableViewModel sharedSection({noKey1});
  QVTableViewModel sameSection({noKey1});
  QVTableViewModel otherSection({noKey2});
  EXPECT_TRUE(sharedSection.isEqual(&sameSection));
  EXPECT_FALSE(sharedSection.isEqual(&otherSection));
}

}  // namespace
