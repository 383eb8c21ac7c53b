// The one error type of the launcher: a value, or the message text built where the failure happened
// ("Cannot write {path}: {reason}"). Callers show it unchanged or put their own context in front.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace palmshore {

template <typename T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace palmshore
