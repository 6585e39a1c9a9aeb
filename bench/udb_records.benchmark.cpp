// The user database record codec: a group of 10,000 pins written and read back as the
// key-value store does (one record each, both reading passes), and the bulk data of a
// track segment of 100,000 samples. Beside each, the protobuf library alone on the same
// messages (serialising prebuilt messages, parsing without building objects): the limit
// the codec's own work adds to.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"

namespace {

constexpr int kPins = 10000;
constexpr int kSamples = 100000;

// Shared input for the pin benchmarks. `objects` and `records` run in parallel: the pins in
// creation order, then the group last, 10,001 entries for 10,000 pins. `objects` holds raw
// pointers, and each pin's own RefPtr ends with its loop pass, so the pointers are good only while
// `group` keeps its children.
struct PinGroup {
  PinGroup() : group(new UserGroup) {
    group->uuid = UUID::Generate();
    group->name = "Favorites";
    for (int i = 0; i < kPins; ++i) {
      RefPtr<UserPin> pin(new UserPin);
      pin->uuid = UUID::Generate();
      pin->created = pin->modified = 725760000.0 + i;
      // Coordinates differ from pin to pin: pin 2 lies at {1002, 2006}. The unsigned casts keep
      // the braces free of a narrowing conversion.
      pin->location = {1000u + unsigned(i), 2000u + unsigned(i) * 3};
      pin->pinType = UserPin::kNewPin;
      pin->name = "Pin " + std::to_string(i);
      pin->color = "#ff8800";
      group->AddChild(pin.get());
      objects.push_back(pin.get());
    }
    objects.push_back(group.get());
    // Encoding starts only once the group has all its children, so its record is made from the
    // complete group.
    for (UserObject* object : objects) {
      std::string bytes;
      udb::SerializeUserObject(udb::kModernRecordOptions, &bytes, object);
      records.emplace_back(object->uuid, std::move(bytes));
    }
  }
  // Built on the first call and then shared. Each benchmark calls this before its timed loop,
  // which keeps the building out of the measured time.
  static const PinGroup& Get() {
    static const PinGroup instance;
    return instance;
  }

  RefPtr<UserGroup> group;
  std::vector<UserObject*> objects;
  std::vector<std::pair<UUID, std::string>> records;
};

struct LongTrack {
  LongTrack() : segment(new UserTrackSegment) {
    segment->uuid = UUID::Generate();
    for (int i = 0; i < kSamples; ++i) {
      // x climbs by one per point while y starts over every 977: point 976 has y 200976, point 977
      // has 200000 again. One sample goes with each point, so the two counts stay equal.
      segment->AppendPoint({100000u + unsigned(i), 200000u + unsigned(i % 977)});
      TrackSample& sample = segment->AppendSample();
      sample.time = 725760000.0 + i;
      sample.altitude = float(i % 500);
      sample.verticalAccuracy = 4;
      sample.speed = 1.5f;
    }
    // Encoded once here, as input for the parsing rows and as the byte count for the throughput of
    // all four track rows.
    udb::SerializeUserObjectAux(udb::kModernRecordOptions, &bytes, segment.get());
  }
  static const LongTrack& Get() {
    static const LongTrack instance;
    return instance;
  }

  RefPtr<UserTrackSegment> segment;
  std::string bytes;
};

void BM_PinGroupWrite(benchmark::State& state) {
  const PinGroup& input = PinGroup::Get();
  // Declared outside the loops so that its buffer can be used again from one record to the next.
  std::string bytes;
  for (auto _ : state) {
    for (UserObject* object : input.objects) {
      udb::SerializeUserObject(udb::kModernRecordOptions, &bytes, object);
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(input.objects.size()));
}
BENCHMARK(BM_PinGroupWrite)->Unit(benchmark::kMillisecond);

void BM_PinGroupSerializeOnly(benchmark::State& state) {
  const PinGroup& input = PinGroup::Get();
  std::vector<udb::proto::ObjectUnion> messages(input.records.size());
  // Parsing happens before the timed loop, so that only the serialising of finished messages is
  // measured.
  for (size_t i = 0; i < messages.size(); ++i) messages[i].ParseFromString(input.records[i].second);
  std::string bytes;
  for (auto _ : state) {
    for (const udb::proto::ObjectUnion& message : messages) {
      message.SerializeToString(&bytes);
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(messages.size()));
}
BENCHMARK(BM_PinGroupSerializeOnly)->Unit(benchmark::kMillisecond);

void BM_PinGroupRead(benchmark::State& state) {
  const PinGroup& input = PinGroup::Get();
  for (auto _ : state) {
    // Reader and messages are new in every iteration: pass one starts from an empty reader, and
    // tearing both down counts in the time.
    udb::RecordReader reader;
    // A deque leaves its elements in place as it grows, so the record pointers handed to the
    // reader in pass one are still good in pass two.
    std::deque<udb::proto::ObjectUnion> parsed;
    for (const auto& [uuid, bytes] : input.records) {
      udb::proto::ObjectUnion& record = parsed.emplace_back();
      if (!record.ParseFromString(bytes) || !reader.CreateObject(&record, uuid)) state.SkipWithError("pass one");
    }
    // Linking waits until every record has been through CreateObject, so the order of the records
    // does not matter to it.
    for (const udb::proto::ObjectUnion& record : parsed) {
      if (!reader.LinkObject(record)) state.SkipWithError("pass two");
    }
    benchmark::DoNotOptimize(reader.registry.size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(input.records.size()));
}
BENCHMARK(BM_PinGroupRead)->Unit(benchmark::kMillisecond);

void BM_PinGroupParseOnly(benchmark::State& state) {
  const PinGroup& input = PinGroup::Get();
  for (auto _ : state) {
    // Made anew in each iteration as in BM_PinGroupRead, so both rows carry the same cost of
    // allocating and freeing messages.
    std::deque<udb::proto::ObjectUnion> parsed;
    for (const auto& entry : input.records) {
      if (!parsed.emplace_back().ParseFromString(entry.second)) state.SkipWithError("parse");
    }
    benchmark::DoNotOptimize(parsed.size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(input.records.size()));
}
BENCHMARK(BM_PinGroupParseOnly)->Unit(benchmark::kMillisecond);

void BM_TrackAuxWrite(benchmark::State& state) {
  const LongTrack& input = LongTrack::Get();
  std::string bytes;
  for (auto _ : state) {
    udb::SerializeUserObjectAux(udb::kModernRecordOptions, &bytes, input.segment.get());
    benchmark::DoNotOptimize(bytes.data());
  }
  // iterations() is 64 bits wide, and so is the product: 30,000 iterations give 3,000,000,000
  // samples, more than a 32-bit int holds.
  state.SetItemsProcessed(state.iterations() * kSamples);
  // The prebuilt record comes from the same call with the same options, so its size stands for
  // what each iteration writes.
  state.SetBytesProcessed(state.iterations() * int64_t(input.bytes.size()));
}
BENCHMARK(BM_TrackAuxWrite)->Unit(benchmark::kMillisecond);

void BM_TrackAuxSerializeOnly(benchmark::State& state) {
  const LongTrack& input = LongTrack::Get();
  udb::proto::UserTrackSegmentAux message;
  message.ParseFromString(input.bytes);
  std::string bytes;
  for (auto _ : state) {
    message.SerializeToString(&bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.SetBytesProcessed(state.iterations() * int64_t(input.bytes.size()));
}
BENCHMARK(BM_TrackAuxSerializeOnly)->Unit(benchmark::kMillisecond);

void BM_TrackAuxRead(benchmark::State& state) {
  const LongTrack& input = LongTrack::Get();
  // One segment serves all iterations: the first applies the record to a new segment, later ones
  // to a segment that has already received it.
  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  for (auto _ : state) {
    if (!udb::ApplyUserObjectAux(input.bytes, segment.get())) state.SkipWithError("apply");
    benchmark::DoNotOptimize(segment->points.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.SetBytesProcessed(state.iterations() * int64_t(input.bytes.size()));
}
BENCHMARK(BM_TrackAuxRead)->Unit(benchmark::kMillisecond);

void BM_TrackAuxParseOnly(benchmark::State& state) {
  const LongTrack& input = LongTrack::Get();
  // Kept across iterations: parsing clears the message first, but its repeated fields keep their
  // capacity, so later passes need few allocations.
  udb::proto::UserTrackSegmentAux message;
  for (auto _ : state) {
    if (!message.ParseFromString(input.bytes)) state.SkipWithError("parse");
    benchmark::DoNotOptimize(message.path().x_size());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.SetBytesProcessed(state.iterations() * int64_t(input.bytes.size()));
}
BENCHMARK(BM_TrackAuxParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
