// What a reader keeps of an OMM object while it is being read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "downloads/download.h"
#include "platform/lanes.h"

namespace download {

// The values of the object being read, until the sink has said by its name and number whether
// it wants the object: most it does not, and their values are never made strings. A value is
// copied into one buffer, or looked at where it stands until keep() copies it.
class HeldValues {
 public:
  void clear() {
    used_ = 0;
    placed_ = 0;
    for (bool& g : given_) g = false;
  }
  bool given(int key) const { return given_[key]; }
  void set(int key, std::string_view text) {
    const std::size_t n = text.size();
    if (n > room_ - used_) grow(n);
    char* to = text_.get() + used_;
    platform::copy_few(to, text.data(), n);
    value_[key] = {to, n};
    given_[key] = true;
    placed_ &= ~(1u << key);
    used_ += n;
  }
  // As set(), for a text that stands as it is until keep().
  void set_in_place(int key, std::string_view text) {
    value_[key] = text;
    given_[key] = true;
    placed_ |= 1u << key;
  }
  // Copies the values set in place, before what they stand in goes.
  void keep() {
    for (int k = 0; placed_ != 0; ++k) {
      if ((placed_ & (1u << k)) != 0) set(k, value_[k]);
    }
  }
  std::string_view value(int key) const { return given_[key] ? value_[key] : std::string_view(); }
  void put_in(OmmFields& fields) const {
    fields.clear();
    for (int k = 0; k < kOmmKeys; ++k) {
      if (given_[k]) fields.set(k, value_[k]);
    }
  }

 private:
  // Room for `more`: the values copied so far moved into a buffer twice what they and `more`
  // need, so that a key given again and again holds no more than its last value.
  void grow(std::size_t more) {
    std::size_t live = more;
    for (int k = 0; k < kOmmKeys; ++k) {
      if (given_[k] && (placed_ & (1u << k)) == 0) live += value_[k].size();
    }
    const std::size_t room = std::max<std::size_t>(2 * live, 256);
    auto text = std::make_unique_for_overwrite<char[]>(room);
    std::size_t used = 0;
    for (int k = 0; k < kOmmKeys; ++k) {
      if (!given_[k] || (placed_ & (1u << k)) != 0) continue;
      const std::size_t n = value_[k].size();
      if (n > 0) std::memcpy(text.get() + used, value_[k].data(), n);
      value_[k] = {text.get() + used, n};
      used += n;
    }
    text_ = std::move(text);
    room_ = room;
    used_ = used;
  }

  std::unique_ptr<char[]> text_;
  std::size_t room_ = 0;
  std::size_t used_ = 0;
  std::string_view value_[kOmmKeys];  // in text_, or where it stands for the keys in placed_
  bool given_[kOmmKeys] = {};
  std::uint32_t placed_ = 0;  // the keys whose values were set in place, a bit each
};

}  // namespace download
