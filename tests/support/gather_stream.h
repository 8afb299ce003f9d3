#pragma once

// A next layer for Beast's websocket stream that gathers what the stream
// writes and gives it to the layer below in as few writes as it can, one
// write outstanding at a time.
//
// The stream writes a message (or a control frame) with one or more
// async_write_some calls; each is copied here and completes at once (posted,
// never inline). The gathered bytes go out once the io thread has gone once
// through its ready work without another write: 64 messages written back to
// back, or 64 answers to the messages of one read, reach the socket in one
// write. A burst that goes on is cut after kRounds rounds or kFlushAt bytes.
// What arrives while a write is out waits for it and goes in the next one.
// So the bytes on the wire and their order are exactly those the websocket
// stream wrote; only their grouping into socket writes changes.
//
// A write that fails on the socket fails the writes after it; the socket is
// shut down, so the read that is always pending reports the loss. The
// teardown after a close frame waits until the close frame is out. All of it
// runs on the stream's one io thread.

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hestrel::test {

template <class Next>
class GatherStream {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;

  // Gathered bytes that go out without waiting for the burst to end.
  static constexpr std::size_t kFlushAt = 64u << 10;
  // Rounds of the io thread's ready work a burst may last before its bytes go.
  static constexpr int kRounds = 32;
  // Gathered bytes beyond which a write waits for the socket write that is
  // out, so a slow peer does not make the buffer grow without bound.
  static constexpr std::size_t kHoldAbove = 256u << 10;

  template <class... Args>
  explicit GatherStream(Args&&... args)
      : next_(std::forward<Args>(args)...), state_(std::make_shared<State>(next_.get_executor())) {
    state_->next = &next_;
  }
  ~GatherStream() { state_->next = nullptr; }
  GatherStream(GatherStream&&) = delete;
  GatherStream& operator=(GatherStream&&) = delete;

  executor_type get_executor() noexcept { return next_.get_executor(); }
  Next& next_layer() noexcept { return next_; }
  const Next& next_layer() const noexcept { return next_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) { Gather(std::move(handler), b); }, token, buffers);
  }

  // Runs `then` once every gathered byte is out (or the socket failed).
  template <class F>
  void AfterFlush(F then) {
    ++state_->flushWaits;
    state_->WhenFlushed([state = state_, then = std::move(then)]() mutable {
      --state->flushWaits;
      then();
    });
    state_->Flush();
  }

 private:
  // Waits are timer waits, not stored callbacks: the io context owns a
  // waiting handler, and one it destroys unrun (when it stops) lets go of
  // whatever the handler holds, the stream with this state included.
  struct State : std::enable_shared_from_this<State> {
    explicit State(executor_type e) : ex(e), wake(e) { wake.expires_at(boost::asio::steady_timer::time_point::max()); }
    executor_type ex;
    boost::asio::basic_waitable_timer<std::chrono::steady_clock, boost::asio::wait_traits<std::chrono::steady_clock>,
                                      executor_type>
        wake;  // never expires; cancelled when the waits should look again
    Next* next = nullptr;  // null once the stream is gone
    std::vector<std::uint8_t> pending;
    std::vector<std::uint8_t> out;  // what the socket write that is out holds
    bool writing = false;
    boost::system::error_code failed;
    std::uint64_t writes = 0;  // async_write_some calls so far
    bool checkPosted = false;
    std::uint64_t seen = 0;  // `writes` when the check was posted
    int rounds = 0;

    bool Flushed() const { return !next || failed || (!writing && pending.empty()); }
    bool Full() const { return next && !failed && writing && pending.size() > kHoldAbove; }

    template <class F>
    void WhenFlushed(F then) {
      if (Flushed()) {
        boost::asio::post(ex, std::move(then));
        return;
      }
      wake.async_wait([self = this->shared_from_this(), then = std::move(then)](boost::system::error_code) mutable {
        self->WhenFlushed(std::move(then));
      });
    }

    template <class F>
    void WhenRoom(F then) {
      if (!Full()) {
        boost::asio::post(ex, std::move(then));
        return;
      }
      wake.async_wait([self = this->shared_from_this(), then = std::move(then)](boost::system::error_code) mutable {
        self->WhenRoom(std::move(then));
      });
    }

    // After a write's completion: the bytes go out once a round of the io
    // thread's ready work passes without a further write.
    void FlushSoon() {
      if (checkPosted) return;
      checkPosted = true;
      seen = writes;
      rounds = 0;
      boost::asio::post(ex, [self = this->shared_from_this()] { self->Check(); });
    }

    void Check() {
      if (writes != seen && ++rounds < kRounds && pending.size() < kFlushAt && next) {
        seen = writes;
        boost::asio::post(ex, [self = this->shared_from_this()] { self->Check(); });
        return;
      }
      checkPosted = false;
      Flush();
    }

    void Flush() {
      if (writing || !next) return;
      if (failed) pending.clear();
      if (!pending.empty()) {
        out.swap(pending);
        pending.clear();
        writing = true;
        boost::asio::async_write(*next, boost::asio::buffer(out),
                                 [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
                                   self->Written(ec);
                                 });
      }
      // Room again, or all out: the waits look again.
      wake.cancel();
    }

    void Written(boost::system::error_code ec) {
      writing = false;
      out.clear();
      if (!next) return;
      if (ec && !failed) {
        failed = ec;
        pending.clear();
        boost::system::error_code ignored;
        boost::beast::get_lowest_layer(*next).socket().shutdown(boost::asio::socket_base::shutdown_both, ignored);
      }
      // What came meanwhile is likely part of a burst that goes on: it waits
      // like any other write. Held writes and a teardown are not kept waiting.
      if (!failed && !pending.empty() && pending.size() <= kHoldAbove && flushWaits == 0) return FlushSoon();
      Flush();
    }

    int flushWaits = 0;  // AfterFlush calls waiting
  };

  template <class Handler, class Buffers>
  void Gather(Handler handler, const Buffers& buffers) {
    State& s = *state_;
    const std::size_t n = boost::asio::buffer_size(buffers);
    const std::uint64_t serial = ++s.writes;
    auto ex = boost::asio::get_associated_executor(handler, next_.get_executor());
    if (s.failed) {
      boost::asio::post(ex, [h = std::move(handler), ec = s.failed]() mutable { std::move(h)(ec, std::size_t{0}); });
      return;
    }
    const std::size_t at = s.pending.size();
    s.pending.resize(at + n);
    boost::asio::buffer_copy(boost::asio::buffer(s.pending.data() + at, n), buffers);
    auto complete = boost::asio::bind_executor(ex, [state = state_, h = std::move(handler), n, serial]() mutable {
      std::move(h)(boost::system::error_code{}, n);
      // The last write so far: what is gathered goes out soon.
      if (state->writes == serial) state->FlushSoon();
    });
    if (!s.writing && s.pending.size() >= kFlushAt) s.Flush();
    // Past the limit the write completes once the write that is out is done.
    s.WhenRoom(std::move(complete));
  }

  Next next_;
  std::shared_ptr<State> state_;
};

// After a close frame, the layer below is torn down once that frame is out.
template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, GatherStream<Next>& stream, Handler&& handler) {
  stream.AfterFlush([&next = stream.next_layer(), role, h = std::forward<Handler>(handler)]() mutable {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, next, std::move(h));
  });
}

}  // namespace hestrel::test
