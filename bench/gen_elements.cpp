// Writes a benchmark's inputs: an element file of SETS realistic NORAD two-line element sets
// and a velkran4.cfg of 99 records, so that every other set names a configured satellite.
//
//   gen_elements SETS DIR          writes DIR/elements.txt and DIR/velkran4.cfg
//   gen_elements --crlf SETS DIR   the same bytes, every line of both ending in CR LF
//
// The sets are what a station downloads: correct check digits, mean motions above and below
// 10, positive and negative decay rates, revolution numbers of every width. The same seed
// gives the same files, so runs on different days convert the same bytes. With --crlf they are
// the files a DOS-era station or a Windows tool saves: the same sets, CR LF line ends.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 99;  // records 1 to 99: the most a configuration can have searched

bool crlf = false;

// Writes `text`, each "\n" as the line end asked for.
void Put(std::FILE* out, const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '\n' && crlf) std::fputc('\r', out);
    std::fputc(*text, out);
  }
}

struct Satellite {
  std::string name;
  int catalogue;
  char designator[9];  // launch year, launch number, piece: "98067A  "
  double inclination, raan, eccentricity, perigee, motion, decay;
  long revolution;
};

// Names in the styles element files use; the index keeps them apart. Configured names come
// from the even slots and the others from the odd, so both halves look alike.
std::string NameFor(int i) {
  static const char* const kStems[] = {"AO-",  "FO-", "RS-", "NOAA ",   "SO-", "XW-",
                                       "CAS-", "IO-", "LO-", "METEOR ", "UO-", "CUBE-"};
  std::string name = kStems[i % 12] + std::to_string(10 + i / 12 * 7 + i % 5);
  return name.size() > 11 ? name.substr(0, 11) : name;
}

Satellite MakeSatellite(int i, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Satellite s{};
  s.name = NameFor(i);
  s.catalogue = 7530 + i * 311;
  int year = 74 + i % 40;
  std::snprintf(s.designator, sizeof s.designator, "%02d%03d%c  ", year % 100, 1 + i * 7 % 180,
                static_cast<char>('A' + i % 6));
  // A third of them high and slow (mean motion 1 to 10), the rest low earth orbits.
  bool high = i % 3 == 0;
  s.motion = high ? 1.0 + unit(rng) * 8.9 : 11.0 + unit(rng) * 5.4;
  s.inclination = unit(rng) * 110.0;
  s.raan = unit(rng) * 360.0;
  s.eccentricity = high ? unit(rng) * 0.7 : unit(rng) * 0.02;
  s.perigee = unit(rng) * 360.0;
  s.decay = (unit(rng) - 0.6) * 2e-4;  // more often negative than not
  s.revolution = static_cast<long>(unit(rng) * (high ? 9000 : 99000));
  return s;
}

// The modulo-10 check digit of a line's first 68 columns: digits count as themselves, a minus
// sign as one, everything else as nothing.
int CheckDigit(const char* line) {
  int sum = 0;
  for (int i = 0; i < 68 && line[i]; ++i) {
    if (line[i] >= '0' && line[i] <= '9') sum += line[i] - '0';
    if (line[i] == '-') sum += 1;
  }
  return sum % 10;
}

// A decay rate as columns 34 to 43 show it: a sign or a blank, then the point and 8 digits.
std::string Derivative(double v) {
  char text[32];
  auto digits = static_cast<long>(std::lround(std::fabs(v) * 1e8));
  std::snprintf(text, sizeof text, "%c.%08ld", v < 0 ? '-' : ' ', digits % 100000000);
  return text;
}

// An exponent field such as " 11606-4": a sign, five digits of mantissa, the exponent.
std::string Exponential(double v) {
  if (v == 0) return " 00000-0";
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
  auto digits = static_cast<long>(std::lround(std::fabs(v) / std::pow(10.0, exponent) * 1e5));
  if (digits > 99999) digits = 99999;
  char text[32];
  std::snprintf(text, sizeof text, "%c%05ld%c%d", v < 0 ? '-' : ' ', digits,
                exponent < 0 ? '-' : '+', std::abs(exponent) % 10);
  return text;
}

void WriteSet(std::FILE* out, Satellite& s, int set, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Each set of a satellite is a later epoch: the orbit turns a little and the count goes on.
  double day = 1.0 + unit(rng) * 364.0;
  int year = 8 + set % 18;
  s.raan = std::fmod(s.raan + 4.7, 360.0);
  s.perigee = std::fmod(s.perigee + 3.1, 360.0);
  s.revolution = (s.revolution + 15) % 100000;
  double anomaly = unit(rng) * 360.0;
  double bstar = (unit(rng) - 0.3) * 1e-3;

  char line1[80];
  std::snprintf(line1, sizeof line1, "1 %05dU %s %02d%012.8f %s  00000-0 %s 0 %4d", s.catalogue,
                s.designator, year, day, Derivative(s.decay).c_str(), Exponential(bstar).c_str(),
                set % 1000);
  char line2[80];
  auto ecc = static_cast<long>(s.eccentricity * 1e7);
  std::snprintf(line2, sizeof line2, "2 %05d %8.4f %8.4f %07ld %8.4f %8.4f %11.8f%5ld", s.catalogue,
                s.inclination, s.raan, ecc, s.perigee, anomaly, s.motion, s.revolution);
  char set_lines[256];
  std::snprintf(set_lines, sizeof set_lines, "%s\n%s%d\n%s%d\n", s.name.c_str(), line1,
                CheckDigit(line1), line2, CheckDigit(line2));
  Put(out, set_lines);
}

void WriteConfiguration(std::FILE* out, const std::vector<Satellite>& configured) {
  Put(out, "VELKRAN4 Configuration File\nCopyright Grelmondavistra 1994\n");
  for (int n = 1; n <= kRecords; ++n) {
    const Satellite& s = configured[static_cast<std::size_t>(n - 1)];
    // Two-metre uplinks and seventy-centimetre downlinks, as most of these birds use.
    double rx = 435.000 + n * 0.0125;
    double tx = 145.800 + n * 0.0050;
    char record[512];
    std::snprintf(record, sizeof record,
                  "%d\n%s\n%d\n%d\n%d\n%d\n%.4f\n%.4f\n%d\n%d\n%d\n%.4f\n%.4f\n%d\n%d\n%d\n"
                  "end of %s\n",
                  n, s.name.c_str(), 120 + n, n % 2 ? -5 : 0, n % 4, 1 + n % 3, rx, rx + 1.5, n % 5,
                  0x10 + n, 1, tx, tx + 0.25, n % 7, 0x40 + n, n % 2, s.name.c_str());
    Put(out, record);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--crlf") {
    crlf = true;
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::fputs("usage: gen_elements [--crlf] SETS DIR\n", stderr);
    return 2;
  }
  long sets = std::strtol(argv[1], nullptr, 10);
  std::string dir = argv[2];
  std::mt19937_64 rng(19940101);

  std::vector<Satellite> configured, others;
  for (int i = 0; i < 2 * kRecords; ++i) {
    (i % 2 ? others : configured).push_back(MakeSatellite(i, rng));
  }

  std::FILE* cfg = std::fopen((dir + "/velkran4.cfg").c_str(), "w");
  std::FILE* elements = std::fopen((dir + "/elements.txt").c_str(), "w");
  if (!cfg || !elements) {
    std::perror(dir.c_str());
    return 1;
  }
  WriteConfiguration(cfg, configured);
  std::uniform_int_distribution<int> pick(0, kRecords - 1);
  for (long set = 0; set < sets; ++set) {
    auto& pool = set % 2 ? others : configured;
    WriteSet(elements, pool[static_cast<std::size_t>(pick(rng))], static_cast<int>(set), rng);
  }
  bool ok = std::fclose(cfg) == 0;
  ok = std::fclose(elements) == 0 && ok;
  if (!ok) {
    std::perror(dir.c_str());
    return 1;
  }
  return 0;
}
