/*
 * Translates errno values into SocketError, and SocketError into the text shown in log lines. Both
 * directions are plain switches without shared state, so they can run on any thread. An errno is
 * mapped once, and from then on only the enum needs to be passed around.
 */
#include "net/transport.h"

#include <cerrno>

namespace kesh {

std::string_view SocketErrorName(SocketError error) {
  switch (error) {
    case SocketError::Success: return "Success";
    case SocketError::ConnectionRefused: return "ConnectionRefused";
    case SocketError::ConnectionReset: return "ConnectionReset";
    case SocketError::ConnectionAborted: return "ConnectionAborted";
    case SocketError::TimedOut: return "TimedOut";
    case SocketError::HostUnreachable: return "HostUnreachable";
    case SocketError::NetworkUnreachable: return "NetworkUnreachable";
    case SocketError::NetworkDown: return "NetworkDown";
    case SocketError::NotConnected: return "NotConnected";
    case SocketError::Shutdown: return "Shutdown";
    case SocketError::OperationAborted: return "OperationAborted";
    case SocketError::AddressNotAvailable: return "AddressNotAvailable";
    case SocketError::AccessDenied: return "AccessDenied";
    case SocketError::SocketError: return "SocketError";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer. With no
  // default in the switch, a compiler can warn when a new enumerator is left out.
  return "SocketError";
}

SocketError SocketErrorFromErrno(int error) {
  switch (error) {
    case 0: return SocketError::Success;
    case ECONNREFUSED: return SocketError::ConnectionRefused;
    case ECONNRESET: return SocketError::ConnectionReset;
    case ECONNABORTED: return SocketError::ConnectionAborted;
    case ETIMEDOUT: return SocketError::TimedOut;
    case EHOSTUNREACH: return SocketError::HostUnreachable;
    case ENETUNREACH: return SocketError::NetworkUnreachable;
    case ENETDOWN: return SocketError::NetworkDown;
    case ENOTCONN: return SocketError::NotConnected;
    // Both come from writing to a socket that can no longer send, so callers see one outcome.
    case EPIPE:
    case ESHUTDOWN: return SocketError::Shutdown;
    case ECANCELED: return SocketError::OperationAborted;
    case EADDRNOTAVAIL: return SocketError::AddressNotAvailable;
    case EACCES:
    case EPERM: return SocketError::AccessDenied;
    // Any other errno, EINVAL for example, still yields a named enumerator.
    default: return SocketError::SocketError;
  }
}

}  // namespace kesh
