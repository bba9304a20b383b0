// What a reader keeps of an OMM object while it is being read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "downloads/download.h"

namespace download {

// The values of the object being read, one after another in one buffer, until the sink has
// said by its name and number whether it wants the object: most it does not, and their values
// are never made strings.
class HeldValues {
 public:
  void clear() {
    used_ = 0;
    for (bool& g : given_) g = false;
  }
  bool given(int key) const { return given_[key]; }
  void set(int key, std::string_view text) {
    const std::size_t n = text.size();
    if (n > room_ - used_) grow(n);
    if (n > 0) Copy(text_.get() + used_, text.data(), n);
    at_[key] = used_;
    size_[key] = n;
    given_[key] = true;
    used_ += n;
  }
  std::string_view value(int key) const {
    return given_[key] ? std::string_view(text_.get() + at_[key], size_[key]) : std::string_view();
  }
  void put_in(OmmFields& fields) const {
    fields.clear();
    for (int k = 0; k < kOmmKeys; ++k) {
      if (given_[k]) fields.set(k, value(k));
    }
  }

 private:
  // Room for `more`: the values that stand copied into a buffer twice what they and `more`
  // need, so that a key given again and again holds no more than its last value.
  void grow(std::size_t more) {
    std::size_t live = more;
    for (int k = 0; k < kOmmKeys; ++k) {
      if (given_[k]) live += size_[k];
    }
    const std::size_t room = std::max<std::size_t>(2 * live, 256);
    auto text = std::make_unique_for_overwrite<char[]>(room);
    std::size_t used = 0;
    for (int k = 0; k < kOmmKeys; ++k) {
      if (!given_[k]) continue;
      if (size_[k] > 0) std::memcpy(text.get() + used, text_.get() + at_[k], size_[k]);
      at_[k] = used;
      used += size_[k];
    }
    text_ = std::move(text);
    room_ = room;
    used_ = used;
  }

  // Most values are short: copied in two moves laid over each other, without a call.
  static void Copy(char* to, const char* from, std::size_t n) {
    if (n >= 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8 && n < 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    } else {
      std::memcpy(to, from, n);
    }
  }

  std::unique_ptr<char[]> text_;
  std::size_t room_ = 0;
  std::size_t used_ = 0;
  std::size_t at_[kOmmKeys] = {};
  std::size_t size_[kOmmKeys] = {};
  bool given_[kOmmKeys] = {};
};

}  // namespace download
