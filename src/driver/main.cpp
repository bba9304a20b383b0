// velkran4: converts a file of NORAD two-line element sets into the tracking program's
// keps.dat, atts.dat and rxtx.dat, for the satellites that velkran4.cfg lists.
#include <memory>

#include "driver/command.h"

int main(int argc, char** argv) {
  auto run = std::make_unique<Run>();
  return MainOfCommandLine(*run, argc, argv);
}
