// OMM in XML (CCSDS NDM/XML): an <ndm> holding <omm> elements, or one <omm>. A value is the
// text of the element named by its key, wherever it stands inside its <omm>. `Objects` makes
// the objects of the elements that a reader of XML hands it, whichever reader that is: the
// scanner of the catalogues' documents (xml.cpp) or expat (xml_expat.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "downloads/download.h"
#include "downloads/held.h"
#include "downloads/xml_scanner.h"

namespace download::xml {

// The most text kept for one value, blanks at its ends aside: far more than any OMM value.
// A longer value is refused with its object, never cut into another number.
constexpr std::size_t kLongest = std::size_t{64} * 1024;

// The name without its namespace prefix: "ndm:OBJECT_NAME" is OBJECT_NAME.
inline std::string_view LocalName(std::string_view name) {
  if (std::memchr(name.data(), ':', name.size()) == nullptr) return name;
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The objects that the elements make, whichever reader found them.
class Objects {
 public:
  explicit Objects(Sink& sink) : sink_(sink) {}

  // False where the document is refused at this element, and why() says why; `line()`
  // tells where the element begins. The depth is expat's to keep: the scanner refuses a nest
  // deeper than kDeepest itself, in the same words, before it would hand the element here.
  template <typename Line>
  bool Start(std::string_view name, Line line, bool prefixed = true) {
    if (++depth_ > kDeepest) {
      why_ = "nested deeper than " + std::to_string(kDeepest) + " elements";
      return false;
    }
    if (leaf_ != 0) return true;  // inside a value: its text is the value's no more
    std::string_view local = prefixed ? LocalName(name) : name;
    if (object_ != 0) {
      key_ = OmmKeyOf(local);
      if (key_ >= 0) {
        leaf_ = depth_;
        text_.clear();
        over_ = false;
      }
    } else if (depth_ == 1 && local != "ndm" && local != "omm") {
      why_ = "not an OMM document: its root is <" + std::string(name) + ">";
      return false;
    } else if (local == "omm") {
      object_ = depth_;
      held_.clear();
      line_ = line();
      too_long_ = -1;
    }
    return true;
  }
  const std::string& why() const { return why_; }

  // The text directly inside the element open now is wanted: it is a value.
  bool wants_text() const { return leaf_ != 0 && leaf_ == depth_; }

  void Text(std::string_view text) {
    if (!wants_text()) return;
    if (text_.empty()) {
      std::size_t from = text.find_first_not_of(kBlanks);
      text.remove_prefix(from == std::string_view::npos ? text.size() : from);
    }
    std::size_t room = kLongest - text_.size();
    if (text.size() > room) {
      // Blanks after the value are no part of it, however many.
      if (text.find_first_not_of(kBlanks, room) != std::string_view::npos) over_ = true;
      text = text.substr(0, room);
    }
    text_.append(text);
  }

  void End() {
    if (depth_ == leaf_) {
      leaf_ = 0;
      if (over_) {
        if (too_long_ < 0) too_long_ = key_;
      } else {
        // A value laid out on lines of its own ends in a line end, which set() would keep.
        std::string_view value(text_);
        held_.set(key_, value.substr(0, value.find_last_not_of(kBlanks) + 1));
      }
    } else if (depth_ == object_) {
      object_ = 0;
      const std::string_view name = held_.value(OBJECT_NAME);
      const std::string_view number = held_.value(NORAD_CAT_ID);
      if (too_long_ >= 0) {
        sink_.dropped(line_, name, number, RunsOver(too_long_, kLongest));
      } else if (sink_.wants(name, number)) {
        held_.put_in(fields_);
        fields_.line = line_;
        sink_.omm(fields_);
      }
    }
    --depth_;
  }

 private:
  Sink& sink_;
  HeldValues held_;        // of the object being read
  OmmFields fields_;       // of one the sink wants
  std::int64_t line_ = 0;  // where it begins
  std::string text_;       // of the value being read
  std::string why_;
  int depth_ = 0;   // elements open
  int object_ = 0;  // the depth of the <omm> open, or 0
  int leaf_ = 0;    // the depth of the element whose text is the value of `key_`, or 0
  int key_ = -1;
  int too_long_ = -1;  // the first key of this object whose value ran over kLongest
  bool over_ = false;  // the value being read runs over kLongest
};
}  // namespace download::xml
