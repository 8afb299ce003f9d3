#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <thread>
#include <vector>

#include "net/transport.h"

namespace kesh {

// The socket completion threads: an io_context run by threads of its own.
class IoThreads {
 public:
  explicit IoThreads(int threads = 2);
  ~IoThreads();
  IoThreads(const IoThreads&) = delete;
  IoThreads& operator=(const IoThreads&) = delete;

  // The process's completion threads, started on first use.
  static IoThreads& Ins();
  boost::asio::io_context& Context() { return _context; }

 private:
  boost::asio::io_context _context;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _work;
  std::vector<std::thread> _threads;
};

SocketError ToSocketError(const boost::system::error_code& error);

}  // namespace kesh
