// Text values: one byte per character, positions counted from 1 in the
// program's own terms. Their bytes live in the run-time's string space, a
// fixed region of kStringSpaceSize bytes that is the same on every host. A
// text that the space cannot hold ends the run with error 14, "Out of
// string space", at the call site of the step that needed it.
#ifndef GONGWISE_RUNTIME_TEXT_H
#define GONGWISE_RUNTIME_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/termination.h"

inline constexpr std::size_t kStringSpaceSize = 16384;

struct Text {
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  static constexpr std::size_t kToTheEnd = static_cast<std::size_t>(-1);

  Text() = default;
  explicit Text(std::string_view bytes);
  Text(std::size_t count, char byte);
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return bytes_; }
  char operator[](std::size_t index) const { return bytes_[index]; }
  char back() const { return bytes_[length_ - 1]; }
  operator std::string_view() const { return std::string_view(bytes_, length_); }

  // Room for at least capacity characters, taken in one request.
  void reserve(std::size_t capacity);
  void push_back(char byte);
  Text& operator+=(std::string_view bytes);
  // Drops the characters from the position on; never lengthens.
  void resize(std::size_t shorter);
  // The position (from 0) of the first byte, or kNotFound.
  std::size_t find(char byte) const;
  Text substr(std::size_t position, std::size_t count = kToTheEnd) const;

 private:
  friend Text TakeCommandTail(int argc, char** argv, CallSite site);
  char* bytes_ = nullptr;
  std::uint16_t length_ = 0;
  std::uint16_t capacity_ = 0;
};

bool operator==(const Text& text, std::string_view bytes);
Text operator+(const Text& text, std::string_view bytes);

// The call site that string space charges a text it cannot hold to, while
// a step runs.
void SetTextStepSite(CallSite site);
CallSite TextStepSite();

// Runs one step of the program that takes string space (building, joining,
// cutting or appending texts): a text that does not fit while it runs ends
// the run with error 14 at the step's call site.
template <typename Step>
auto RunTextStep(CallSite site, Step step) -> decltype(step()) {
  struct SiteScope {
    CallSite outer;
    ~SiteScope() { SetTextStepSite(outer); }
  } const scope{TextStepSite()};
  SetTextStepSite(site);
  return step();
}

// The host's command tail as a text, from main's arguments.
Text TakeCommandTail(int argc, char** argv, CallSite site);

#endif
