// velkran4: converts a file of NORAD two-line element sets into the tracking program's
// keps.dat, atts.dat and rxtx.dat, for the satellites that velkran4.cfg lists.
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // In UTF-8 on every system: a station folder under a user's profile may have any name.
  std::vector<std::string> args = platform::arguments(argc, argv);
  std::vector<const char*> argp;
  argp.reserve(args.size() + 1);
  for (const std::string& a : args) argp.push_back(a.c_str());
  argp.push_back(nullptr);
  auto run = std::make_unique<Run>();
  return Main(*run, static_cast<int>(args.size()), argp.data());
}
