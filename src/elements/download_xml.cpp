/*
 * Answers an XML download with a broken report, reading none of its pieces.
 */
#include "elements/download.h"

namespace download {

void ReadXml(Pieces& in, Sink& sink) {
  (void)in;
  sink.broken(0, "this form is not read yet");
}

}  // namespace download
