#pragma once

// A receive buffer for stream sockets whose read tells Asio's reactor when
// it emptied the socket.
//
// Asio starts every read by trying the socket at once, unless the
// descriptor is marked as emptied since its last readiness event; its own
// read marks it so only after a read of 0 bytes (the end of the stream). A
// request/response client reads a batch of answers, sends the requests they
// free and starts its next read at once: that try finds nothing (the new
// answers are not back yet) and costs a system call that only says so, on
// every batch. A stream read that does not fill its buffer has taken all the
// socket held, so the read of an `EmptyingBuffer` marks the socket emptied
// then too; the next read waits for the next readiness event without trying.
// Nothing is lost: the socket is registered edge-triggered, every arrival
// after that read raises an event, and an event that finds no read waiting
// clears the mark again (Asio's own rule).
//
// This gives Asio's read operation a different end for one buffer type of
// our own, through a specialization of its operation's base class; the
// class is Asio's internal one, so it is checked against the Boost versions
// it was written for (1.74 to 1.81, epoll reactor), and anywhere else the
// buffer reads as a plain buffer would.

#include <boost/asio/buffer.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/version.hpp>

#include <cstddef>

namespace kesh {

struct EmptyingBuffer {
  boost::asio::mutable_buffer buffer;

  using value_type = boost::asio::mutable_buffer;
  using const_iterator = const boost::asio::mutable_buffer*;
  const_iterator begin() const { return &buffer; }
  const_iterator end() const { return &buffer + 1; }
};

}  // namespace kesh

#if BOOST_VERSION >= 107400 && BOOST_VERSION <= 108100 && defined(BOOST_ASIO_HAS_EPOLL) && \
    !defined(BOOST_ASIO_HAS_IO_URING) && !defined(BOOST_ASIO_HAS_IOCP)

#include <boost/asio/detail/reactive_socket_recv_op.hpp>

namespace boost::asio::detail {

template <>
class reactive_socket_recv_op_base<kesh::EmptyingBuffer> : public reactor_op {
 public:
  reactive_socket_recv_op_base(const boost::system::error_code& success_ec, socket_type socket,
                               socket_ops::state_type state, const kesh::EmptyingBuffer& buffers,
                               socket_base::message_flags flags, func_type complete_func)
      : reactor_op(success_ec, &reactive_socket_recv_op_base::do_perform, complete_func),
        socket_(socket),
        state_(state),
        buffer_(buffers.buffer),
        flags_(flags) {}

  static status do_perform(reactor_op* base) {
    auto* o = static_cast<reactive_socket_recv_op_base*>(base);
    const bool stream = (o->state_ & socket_ops::stream_oriented) != 0;
    if (!socket_ops::non_blocking_recv1(o->socket_, o->buffer_.data(), o->buffer_.size(), o->flags_, stream, o->ec_,
                                        o->bytes_transferred_)) {
      return not_done;
    }
    // A stream read short of its buffer took all there was (Asio's own
    // rule is the 0-byte read, the end of the stream or an error).
    return stream && o->bytes_transferred_ < o->buffer_.size() ? done_and_exhausted : done;
  }

 private:
  socket_type socket_;
  socket_ops::state_type state_;
  boost::asio::mutable_buffer buffer_;
  socket_base::message_flags flags_;
};

}  // namespace boost::asio::detail

// Whether reads of an EmptyingBuffer mark the socket as emptied here.
namespace kesh {
inline constexpr bool kEmptyingReads = true;
}

#else

namespace kesh {
inline constexpr bool kEmptyingReads = false;
}

#endif
