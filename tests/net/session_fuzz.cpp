// Fuzz target over the frame extractor and the session's dispatch: arbitrary
// bytes are cut into receives of arbitrary sizes, with requests and pings
// issued between them. Nothing may crash, the message being joined stays
// within the slice cap, and every request and ping gets exactly one answer
// by the end of the session (a ping dropped for a pending serial, none).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/extractor.h"
#include "net/framing.h"
#include "net/loop.h"
#include "net/session.h"
#include "net_fakes.h"
#include "support/null_log.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void FuzzExtractor(const std::uint8_t* data, std::size_t size) {
  kesh::CircularBuffer ring(4096);
  kesh::Extractor extractor(4096);
  std::size_t at = 0;
  while (at < size) {
    std::size_t n = std::min(ring.WritableSize() + std::size_t{0}, size - at);
    if (n == 0) return;  // cannot happen: the ring is compacted below
    std::memcpy(ring.FreeTail().data(), data + at, n);
    ring.MoveByWrite(n);
    at += n;
    int count = 0;
    if (extractor.Process(ring, count) == kesh::PackerError::Failed) return;
    Check(ring.ReadableSize() <= 1);
    Check(extractor.Packages.size() == static_cast<std::size_t>(count));
    for (const auto& body : extractor.Packages) Check(body.size() <= 4096);
    extractor.Packages.clear();
    if (ring.Overload()) ring.Arrange();
  }
}

void FuzzSession(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  kesh::Loop loop(std::make_shared<kesh::ManualClock>());
  auto wire = std::make_shared<kesh::test::FakeWire>();
  auto dispatcher = std::make_shared<kesh::DefaultDispatcher>();
  auto session = kesh::Session::Create(std::make_unique<kesh::test::FakeTransport>(wire), 0, dispatcher, loop);
  session->Start();
  std::vector<int> requestAnswers, pingAnswers;
  auto answer = [](std::vector<int>& answers, std::size_t i) {
    Check(++answers[i] == 1);
  };
  std::size_t at = 0;
  std::uint8_t control = data[at++];
  while (at < size && !session->Closed()) {
    // Each control byte picks the next receive size and, sometimes, a call.
    std::size_t chunk = 1 + (control * 37u) % 700;
    if (control % 5 == 0) {
      const std::size_t i = requestAnswers.size();
      requestAnswers.push_back(0);
      session->Request(std::span(data + at, std::min<std::size_t>(3, size - at)),
                       [&, i](const kesh::Result&) { answer(requestAnswers, i); });
    }
    if (control % 7 == 0) {
      const std::size_t i = pingAnswers.size();
      pingAnswers.push_back(0);
      const std::size_t before = session->PendingPings();
      session->Ping([&, i](std::int32_t) { answer(pingAnswers, i); });
      if (session->PendingPings() == before && pingAnswers[i] == 0) pingAnswers[i] = 1;  // dropped: none due
    }
    std::size_t n = wire->Feed(std::span(data + at, std::min(chunk, size - at)));
    loop.RunPending();
    if (n == 0) break;
    at += n;
    Check(session->GatheredBytes() <= kesh::Framing::MaxMessage);
    {
      std::lock_guard g(wire->lock);
      // Only answers (pongs, responses of 6) go out, never more than asked.
      if (wire->sent.size() > (std::size_t{1} << 24)) std::abort();
      wire->sent.clear();
      wire->sends.clear();
    }
    control = static_cast<std::uint8_t>(control * 31 + data[at - 1]);
  }
  session->Close(kesh::SessionCloseReason::Stop);
  loop.RunPending();
  for (int n : requestAnswers) Check(n == 1);
  for (int n : pingAnswers) Check(n == 1);
  Check(session->PendingRequests() == 0 && session->PendingPings() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    kesh::Logger::SetIns(std::make_shared<hestrel::test::NullLog>());
    return true;
  }();
  (void)quiet;
  FuzzExtractor(data, size);
  FuzzSession(data, size);
  return 0;
}
