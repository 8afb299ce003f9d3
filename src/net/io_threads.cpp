/*
 * Runs the socket completion threads and maps Boost error codes to the transport's own; the work
 * guard keeps idle threads inside run.
 */
#include "net/io_threads.h"

#include <boost/asio/error.hpp>

namespace kesh {

IoThreads::IoThreads(int threads) : _work(boost::asio::make_work_guard(_context)) {
  for (int i = 0; i < threads; ++i) _threads.emplace_back([this] { _context.run(); });
}

IoThreads::~IoThreads() {
  _work.reset();
  _context.stop();
  // Joined here because destroying a joinable std::thread terminates the process.
  for (auto& t : _threads) t.join();
}

IoThreads& IoThreads::Ins() {
  static IoThreads threads;
  return threads;
}

SocketError ToSocketError(const boost::system::error_code& error) {
  if (!error) return SocketError::Success;
  if (error == boost::asio::error::operation_aborted) return SocketError::OperationAborted;
  // Asio's eof is not in the system category, so it needs its own test.
  if (error == boost::asio::error::eof) return SocketError::Shutdown;
  if (error.category() == boost::system::system_category()) return SocketErrorFromErrno(error.value());
  return SocketError::SocketError;
}

}  // namespace kesh
