// Error values and Result<T>: how failures travel through the program.
// An Error carries a message and, when it wraps another error, the wrapped
// one (reachable through cause()). Errors are immutable and cheap to copy.
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace vitae {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // The whole text: every prefix, then the innermost message, joined by ": ".
  const std::string& message() const { return message_; }

  // Returns a new error whose text is "prefix: <this text>" and whose cause()
  // is this error.
  Error wrap(std::string_view prefix) const {
    Error outer(std::string(prefix) + ": " + message_);
    outer.cause_ = std::make_shared<Error>(*this);
    return outer;
  }

  // The wrapped error, or nullptr for an innermost error.
  const Error* cause() const { return cause_.get(); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

// Holds either a value or an Error. Converts to true when it holds a value.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { assert(*this); return std::get<0>(state_); }
  const T& operator*() const { assert(*this); return std::get<0>(state_); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }
  const Error& error() const { assert(!*this); return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Result of an operation that yields nothing but success or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::make_shared<Error>(std::move(error))) {}

  explicit operator bool() const { return !error_; }
  const Error& error() const { assert(error_); return *error_; }

 private:
  std::shared_ptr<const Error> error_;
};

using Status = Result<void>;

}  // namespace vitae
