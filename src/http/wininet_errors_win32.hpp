// WinINet's error codes as the failure kinds of this folder, for its Win32 adapters.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "http/failure.hpp"

// Why a WinINet call failed, from GetLastError() right after it.
inline ExchangeFailure failure_of_wininet(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return ExchangeFailure::name_not_resolved;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return ExchangeFailure::cannot_connect;
    case ERROR_INTERNET_TIMEOUT:
      return ExchangeFailure::time_out;
    default:
      return ExchangeFailure::connect;
  }
}
