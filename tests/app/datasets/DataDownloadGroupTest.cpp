#include "app/datasets/DataDownloadGroup.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/datasets/DataDownloadRequest.h"
#include "platform/ns/URLSession.h"
#include "tests/support/HttpServer.h"

namespace {

using Requests = std::vector<std::shared_ptr<DataDownloadRequest>>;

std::shared_ptr<DataDownloadRequest> Request(const std::string& fragment) {
  return std::make_shared<DataDownloadRequest>(fragment, 0);
}

struct Recorder {
  std::vector<int> statuses;
  DataDownloadGroup::Handler handler() {
    return [this](int status) { statuses.push_back(status); };
  }
};

TEST(DataDownloadGroupTest, ProgressIsTheMeanAndCancellingTasksCountAsDone) {
  Recorder recorder;
  auto group = std::make_shared<DataDownloadGroup>("g", "Label", recorder.handler());
  auto a = Request("/a"), b = Request("/b"), c = Request("/c");
  a->exists();
  group->addRequests({a, b, c, b});
  ASSERT_EQ(group->requests().size(), 3u);
  group->calculateProgress();
  EXPECT_FLOAT_EQ(group->progress(), 1.0f / 3);

  // A task being cancelled reports 1 whatever its bytes say.
  auto session = ns::URLSession::sessionWithConfiguration(ns::URLSessionConfiguration::defaultSessionConfiguration());
  auto task = session->downloadTaskWithURL(
      *ns::URL::URLWithString("http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort()) + "/x"));
  b->setTask(task);
  task->cancel();
  b->setProgress(0.25f);
  EXPECT_FLOAT_EQ(b->progress(), 1.0f);
  b->setTask(nullptr);
  b->setProgress(0.25f);
  EXPECT_FLOAT_EQ(group->progress(), 1.25f / 3);
  EXPECT_TRUE(recorder.statuses.empty());
  EXPECT_NE(a->description().find("fragment=/a, task=(null)"), std::string::npos);
  group->cancel();
  EXPECT_EQ(recorder.statuses, std::vector<int>{2});
}

TEST(DataDownloadGroupTest, SmallStepsAreNotPostedButTheFirstAndTheLastAre) {
  auto group = std::make_shared<DataDownloadGroup>("g", "Label", nullptr);
  auto a = Request("/a");
  group->addRequests({a});
  struct Step {
    float value;
    float posted;  // lastPostedProgress afterwards
  } steps[] = {{0.0001f, 0.0001f}, {0.0005f, 0.0001f}, {0.5f, 0.5f}, {0.5008f, 0.5f}, {0.502f, 0.502f}, {1.0f, 1.0f}};
  for (const auto& step : steps) {
    a->setProgress(step.value);
    EXPECT_FLOAT_EQ(group->lastPostedProgress(), step.posted) << step.value;
  }
  group->cancel();  // lets go of the requests
  EXPECT_TRUE(a->groups().empty());
}

TEST(DataDownloadGroupTest, SharedRequestCompletesBothGroups) {
  Recorder one, two;
  auto first = std::make_shared<DataDownloadGroup>("one", "One", one.handler());
  auto second = std::make_shared<DataDownloadGroup>("two", "Two", two.handler());
  auto shared = Request("/shared"), own = Request("/own");
  first->addRequests({shared});
  second->addRequests({shared, own});
  ASSERT_EQ(shared->groups().size(), 2u);

  shared->completedTask();
  EXPECT_EQ(one.statuses, std::vector<int>{0});
  EXPECT_TRUE(two.statuses.empty());
  EXPECT_TRUE(shared->groups().empty());
  EXPECT_TRUE(first->requests().empty());
  own->completedTask();
  EXPECT_EQ(two.statuses, std::vector<int>{0});
  EXPECT_TRUE(own->groups().empty());
}

TEST(DataDownloadGroupTest, OnlyTheFirstStatusReachesTheHandler) {
  // A cancellation queued while the group was completing must not call the handler
  // again (callers counting their batches went negative).
  Recorder recorder;
  auto group = std::make_shared<DataDownloadGroup>("g", "Label", recorder.handler());
  auto a = Request("/a");
  group->addRequests({a});
  a->completedTask();
  group->cancel();
  group->fail();
  EXPECT_EQ(recorder.statuses, std::vector<int>{0});
  EXPECT_TRUE(group->isFinished());
}

TEST(DataDownloadGroupTest, RemovingGroupsAndCancellingOneOfTwo) {
  Recorder one, two;
  auto first = std::make_shared<DataDownloadGroup>("one", "One", one.handler());
  auto second = std::make_shared<DataDownloadGroup>("two", "Two", two.handler());
  auto stranger = std::make_shared<DataDownloadGroup>("x", "X", nullptr);
  auto shared = Request("/shared");
  EXPECT_TRUE(shared->removedFromGroup(stranger.get()));  // none: empty answers yes
  first->addRequests({shared});
  second->addRequests({shared});
  EXPECT_FALSE(shared->removedFromGroup(stranger.get()));
  EXPECT_EQ(shared->groups().size(), 2u);

  first->cancel();
  EXPECT_EQ(one.statuses, std::vector<int>{2});
  ASSERT_EQ(shared->groups().size(), 1u);
  EXPECT_EQ(shared->groups()[0], second);
  second->fail();
  EXPECT_EQ(two.statuses, std::vector<int>{1});
  EXPECT_TRUE(shared->groups().empty());
}

}  // namespace
