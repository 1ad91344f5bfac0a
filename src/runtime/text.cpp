#include "runtime/text.h"

#include "platform/host.h"
#include "runtime/error_messages.h"
#include "runtime/memory_requests.h"

namespace {

// Texts alive at once; a run holds about a dozen.
constexpr std::size_t kMaxBlocks = 32;
// The least room a growing text takes, so that appending one character at
// a time does not ask for room at every character.
constexpr std::size_t kLeastGrowth = 16;

// A stretch of the string space that one text holds.
struct Block {
  // Also identifies the block when it is given back. Starts are distinct because reserve never
  // asks for zero bytes.
  std::uint16_t start;
  std::uint16_t size;
};

// The bookkeeping before the bytes, so that a run's few texts touch as few
// pages as they can; all of it zero at the start, made by nothing.
struct StringSpace {
  std::size_t block_count = 0;
  CallSite site{0, 0};
  Block blocks[kMaxBlocks];  // by start, ascending
  char bytes[kStringSpaceSize];
};

StringSpace space = {};

[[noreturn]] void ReportNoRoom() { ReportFatalError(kErrorOutOfStringSpace, space.site); }

// First fit: the lowest gap between the blocks held that is large enough.
char* TakeRoom(std::size_t size) {
  if (size > kStringSpaceSize || space.block_count == kMaxBlocks || !MemoryRequestGranted(size)) {
    ReportNoRoom();
  }
  std::size_t gap_start = 0;
  // One round more than there are blocks, for the gap after the last. With blocks at 0 to 16 and
  // 40 to 60, a request for 20 fits the gap from 16 to 40 and becomes block 1, which keeps the
  // order ascending.
  for (std::size_t i = 0; i <= space.block_count; ++i) {
    const std::size_t gap_end = i < space.block_count ? space.blocks[i].start : kStringSpaceSize;
    if (gap_end - gap_start >= size) {
      for (std::size_t j = space.block_count; j > i; --j) space.blocks[j] = space.blocks[j - 1];
      space.blocks[i] =
          Block{static_cast<std::uint16_t>(gap_start), static_cast<std::uint16_t>(size)};
      ++space.block_count;
      return space.bytes + gap_start;
    }
    if (i < space.block_count) gap_start = space.blocks[i].start + space.blocks[i].size;
  }
  ReportNoRoom();
}

void GiveBackRoom(const char* bytes) {
  // An empty or moved-from text may hold no block.
  if (bytes == nullptr) return;
  const auto start = static_cast<std::size_t>(bytes - space.bytes);
  for (std::size_t i = 0; i < space.block_count; ++i) {
    if (space.blocks[i].start != start) continue;
    for (std::size_t j = i + 1; j < space.block_count; ++j) space.blocks[j - 1] = space.blocks[j];
    --space.block_count;
    return;
  }
}

void CopyBytes(char* to, const char* from, std::size_t count) {
  if (to == nullptr || from == nullptr) return;  // nothing to copy
  for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
}

}  // namespace

void SetTextStepSite(CallSite site) { space.site = site; }
CallSite TextStepSite() { return space.site; }

Text::Text(std::string_view bytes) {
  reserve(bytes.size());
  CopyBytes(bytes_, bytes.data(), bytes.size());
  length_ = static_cast<std::uint16_t>(bytes.size());
}

Text::Text(std::size_t count, char byte) {
  reserve(count);
  for (std::size_t i = 0; i < count; ++i) bytes_[i] = byte;
  length_ = static_cast<std::uint16_t>(count);
}

Text::Text(const Text& other) : Text(std::string_view(other)) {}

Text::Text(Text&& other) noexcept
    : bytes_(other.bytes_), length_(other.length_), capacity_(other.capacity_) {
  // The source must let go of the block, or both destructors would give back the same room.
  other.bytes_ = nullptr;
  other.length_ = 0;
  other.capacity_ = 0;
}

Text& Text::operator=(const Text& other) {
  // The copy is made before the old block is given back, so for a moment both need room.
  if (this != &other) *this = Text(other);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  // Without this test a self-move would give back the block the text goes on using.
  if (this != &other) {
    GiveBackRoom(bytes_);
    bytes_ = other.bytes_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.bytes_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

Text::~Text() { GiveBackRoom(bytes_); }

void Text::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // The new block is taken while the old one is still held: growing from 16 to 32 needs a gap of
  // 32 besides the 16.
  char* room = TakeRoom(capacity);
  CopyBytes(room, bytes_, length_);
  GiveBackRoom(bytes_);
  bytes_ = room;
  capacity_ = static_cast<std::uint16_t>(capacity);
}

void Text::push_back(char byte) {
  if (length_ == capacity_) {
    const std::size_t doubled = 2 * static_cast<std::size_t>(capacity_);
    reserve(doubled < kLeastGrowth ? kLeastGrowth : doubled);
  }
  bytes_[length_++] = byte;
}

Text& Text::operator+=(std::string_view bytes) {
  const std::size_t needed = length_ + bytes.size();
  if (needed > capacity_) {
    const std::size_t doubled = 2 * static_cast<std::size_t>(capacity_);
    // The larger of the need and twice the capacity, but at least 16 when the need decides: at
    // capacity 16, a need of 20 takes 32 and a need of 40 takes 40.
    reserve(needed > doubled ? (needed < kLeastGrowth ? kLeastGrowth : needed) : doubled);
  }
  // When a text is appended to itself, reserve may just have given back the block that bytes
  // points into. Its contents are still there, since giving back removes only the record.
  CopyBytes(bytes_ + length_, bytes.data(), bytes.size());
  length_ = static_cast<std::uint16_t>(needed);
  return *this;
}

void Text::resize(std::size_t shorter) {
  // Only shortens; a larger value changes nothing. The capacity stays, so later appends can reuse
  // the room.
  if (shorter < length_) length_ = static_cast<std::uint16_t>(shorter);
}

std::size_t Text::find(char byte) const {
  for (std::size_t i = 0; i < length_; ++i) {
    if (bytes_[i] == byte) return i;
  }
  return kNotFound;
}

Text Text::substr(std::size_t position, std::size_t count) const {
  const std::string_view all(*this);
  // std::string_view::substr throws for a position past the end; clamped, it gives an empty text.
  if (position > all.size()) position = all.size();
  return Text(all.substr(position, count));
}

bool operator==(const Text& text, std::string_view bytes) {
  return std::string_view(text) == bytes;
}

Text operator+(const Text& text, std::string_view bytes) {
  Text joined;
  // Room for both parts at once, so neither append has to grow the text.
  joined.reserve(text.size() + bytes.size());
  joined += text;
  joined += bytes;
  return joined;
}

Text TakeCommandTail(int argc, char** argv, CallSite site) {
  return RunTextStep(site, [&] {
    Text tail;
    // The first call, with no buffer, only learns the length to reserve; the second fetches the
    // bytes.
    const std::size_t length = host::ReadCommandTail(argc, argv, nullptr, 0);
    tail.reserve(length);
    const std::size_t copied = host::ReadCommandTail(argc, argv, tail.bytes_, length);
    // The length never exceeds the room reserved, even if the second call answers with a larger
    // number.
    tail.length_ = static_cast<std::uint16_t>(copied < length ? copied : length);
    return tail;
  });
}
