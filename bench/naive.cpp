// The conversion written the obvious way over the C library, for the benchmark to compare
// with: fgets, sscanf and fprintf on text-mode FILE streams, a linear search with strcmp.
// It does the same work as velkran4 on well-formed input (same patterns, same records, same
// progress lines) but keeps none of its rules: lines end in LF, a long is the host's, a bad
// line is not caught, and the data files are written in place. Never ship it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Loads the station's records into a table, then reads the elements three lines at a time and adds
// a record to three data files for each set whose name the table holds. main opens the files and
// writes their first lines, LoadSatTable must fill the table and total before ConvertElements
// searches them, and main writes the closing lines. Nearly everything passes through the globals:
// ConvertElements scans a set into them, SelectEntry adds the matching record's values and
// OutputData prints both. A wrong header or set line ends the process at once through exit.
struct sat_rec {
  short rec_num;
  char rec_name[15];
  long ALon, ALat, AOSMode, TransMode;
  double RX1Freq, RX2Freq;
  unsigned short RXMode, RXAddress, RXDoppler;
  double TX1Freq, TX2Freq;
  long TXMode, TXAddress, TXDoppler;
};

FILE *InFile, *cfgfile, *OutFile1, *OutFile2, *OutFile3;
sat_rec sat_rec_array[100];
short total;

// Scan targets of the width %ld needs. The table keeps some of these as unsigned short, so a value
// is scanned here first and then narrowed.
long ALon, ALat, AOSMode, TransMode, RXMode, RXAddress, RXDoppler, TXMode, TXAddress, TXDoppler;
double RX1Freq, RX2Freq, TX1Freq, TX2Freq;
long VelkranNum, SatNum, EpochYear, ElementSet, EpochRev;
double EpochDay, DecayRate, Inclination, RAAN, Eccentricity, ArgPerigee, MeanAnomaly, MeanMotion;
// Room for 11 characters, the newline fgets keeps and the terminator. The name comparison and both
// printouts of the name count on that newline.
char SatName[13];

void LoadSatTable() {
  char header_1[80] = "", header_2[80] = "", cfg_line[17][80], name[14] = "";
  long number = 0;
  fgets(header_1, 80, cfgfile);
  fgets(header_2, 80, cfgfile);
  if (strncmp(header_1, "VELKRAN4 Configuration File", 27) != 0 ||
      strncmp(header_2, "Copyright Grelmondavistra 1994", 30) != 0) {
    printf("\nIncorrect Configuration Header\n");
    exit(1);
  }
  // feof turns true only once a read has met the end, so a file ending in a newline gets one pass
  // more than it has records: 99 records make total 100, and a search below total still reaches
  // entry 99.
  while (!feof(cfgfile)) {
    total++;
    // Sixteen values and a closing line, which is read only to stay in step. Each buffer is
    // emptied first because fgets leaves it alone at the end of the file; scanning an empty line
    // changes no variable, so the extra pass stores the last record again.
    for (auto& line : cfg_line) {
      line[0] = '\0';
      fgets(line, 80, cfgfile);
    }
    sscanf(cfg_line[0], "%ld", &number);
    // The remainder keeps the index inside the table: record 7 goes to entry 7, record 100 to
    // entry 0, which the search skips.
    sat_rec& e = sat_rec_array[static_cast<unsigned long>(number) % 100];
    e.rec_num = static_cast<short>(number);
    sscanf(cfg_line[1], "%13s", name);
    // The newline makes the stored name equal to a name line as fgets returns it; 13 characters,
    // newline and terminator fill the 15 bytes.
    snprintf(e.rec_name, sizeof e.rec_name, "%s\n", name);
    sscanf(cfg_line[2], "%ld", &ALon);
    e.ALon = ALon;
    sscanf(cfg_line[3], "%ld", &ALat);
    e.ALat = ALat;
    sscanf(cfg_line[4], "%ld", &AOSMode);
    e.AOSMode = AOSMode;
    sscanf(cfg_line[5], "%ld", &TransMode);
    e.TransMode = TransMode;
    sscanf(cfg_line[6], "%lf", &RX1Freq);
    e.RX1Freq = RX1Freq;
    sscanf(cfg_line[7], "%lf", &RX2Freq);
    e.RX2Freq = RX2Freq;
    sscanf(cfg_line[8], "%ld", &RXMode);
    e.RXMode = static_cast<unsigned short>(RXMode);
    sscanf(cfg_line[9], "%ld", &RXAddress);
    e.RXAddress = static_cast<unsigned short>(RXAddress);
    sscanf(cfg_line[10], "%ld", &RXDoppler);
    e.RXDoppler = static_cast<unsigned short>(RXDoppler);
    sscanf(cfg_line[11], "%lf", &TX1Freq);
    e.TX1Freq = TX1Freq;
    sscanf(cfg_line[12], "%lf", &TX2Freq);
    e.TX2Freq = TX2Freq;
    sscanf(cfg_line[13], "%ld", &TXMode);
    e.TXMode = TXMode;
    sscanf(cfg_line[14], "%ld", &TXAddress);
    e.TXAddress = TXAddress;
    sscanf(cfg_line[15], "%ld", &TXDoppler);
    e.TXDoppler = TXDoppler;
  }
  fclose(cfgfile);
  // total bounds the search, so it may not pass the table's size.
  if (total > 100) total = 100;
}

void SelectEntry(int y) {
  const sat_rec& e = sat_rec_array[y];
  VelkranNum = e.rec_num;
  ALon = e.ALon;
  ALat = e.ALat;
  AOSMode = e.AOSMode;
  TransMode = e.TransMode;
  RX1Freq = e.RX1Freq;
  RX2Freq = e.RX2Freq;
  RXMode = e.RXMode;
  RXAddress = e.RXAddress;
  RXDoppler = e.RXDoppler;
  TX1Freq = e.TX1Freq;
  TX2Freq = e.TX2Freq;
  TXMode = e.TXMode;
  TXAddress = e.TXAddress;
  TXDoppler = e.TXDoppler;
}

// Needs both element lines scanned and SelectEntry called first. A record is 14 lines in OutFile1
// and OutFile3, and 4 in OutFile2.
void OutputData() {
  fprintf(OutFile1, "%ld\n", VelkranNum);
  fprintf(OutFile1, "%s\n", "Y");
  // No newline in the pattern, as SatName brings its own.
  fprintf(OutFile1, "%s", SatName);
  fprintf(OutFile1, "%s\n", "Y");
  fprintf(OutFile1, "%ld\n", EpochYear);
  // Three digits, the point and eight decimals fill the width; day 14.5 comes out with one blank
  // in front.
  fprintf(OutFile1, "%12.8lf\n", EpochDay);
  fprintf(OutFile1, "%lf\n", Inclination);
  fprintf(OutFile1, "%lf\n", RAAN);
  fprintf(OutFile1, "%lf\n", Eccentricity);
  fprintf(OutFile1, "%lf\n", ArgPerigee);
  fprintf(OutFile1, "%lf\n", MeanAnomaly);
  fprintf(OutFile1, "%-12.8lf\n", MeanMotion);
  // A finite value takes at least 14 characters here, so the width of 11 never pads it.
  fprintf(OutFile1, "%11.8le\n", DecayRate);
  fprintf(OutFile1, "%ld\n", EpochRev);

  fprintf(OutFile2, "%ld\n", VelkranNum);
  fprintf(OutFile2, "%s\n", "Y");
  fprintf(OutFile2, "%ld\n", ALon);
  fprintf(OutFile2, "%ld\n", ALat);

  fprintf(OutFile3, "%ld\n", VelkranNum);
  fprintf(OutFile3, "%s\n", "Y");
  fprintf(OutFile3, "%ld\n", AOSMode);
  fprintf(OutFile3, "%ld\n", TransMode);
  fprintf(OutFile3, "%-7.3lf\n", RX1Freq);
  fprintf(OutFile3, "%-7.3lf\n", RX2Freq);
  fprintf(OutFile3, "%ld\n", RXMode);
  fprintf(OutFile3, "%ld\n", RXAddress);
  fprintf(OutFile3, "%ld\n", RXDoppler);
  fprintf(OutFile3, "%-7.3lf\n", TX1Freq);
  fprintf(OutFile3, "%-7.3lf\n", TX2Freq);
  fprintf(OutFile3, "%ld\n", TXMode);
  fprintf(OutFile3, "%ld\n", TXAddress);
  fprintf(OutFile3, "%ld\n", TXDoppler);
}

void ConvertElements() {
  char line1[100] = "", line2[100] = "";
  short LineNum = 0;
  while (fgets(SatName, 13, InFile)) {
    fgets(line1, 100, InFile);
    fgets(line2, 100, InFile);
    sscanf(line1, "%1hd", &LineNum);
    if (LineNum != 1) {
      printf("Line 1 not present for satellite %s", SatName);
      exit(-1);
    }
    sscanf(line2, "%1hd", &LineNum);
    if (LineNum != 2) {
      printf("Line 2 not present for satellite %s", SatName);
      exit(-1);
    }
    // %*11c skips exactly 11 characters, blanks included: the classification letter, the
    // designator and the blanks around it.
    sscanf(line1, "%*2c%5ld%*11c%2ld%12lf%11lf%*21c%5ld", &SatNum, &EpochYear, &EpochDay,
           &DecayRate, &ElementSet);
    sscanf(line2, "%*8c%8lf%8lf%7lf%8lf%8lf%11lf%6ld", &Inclination, &RAAN, &Eccentricity,
           &ArgPerigee, &MeanAnomaly, &MeanMotion, &EpochRev);
    // The last field takes the five-digit revolution count and the check digit behind it: 563537
    // becomes 56353.
    EpochRev = static_cast<long>(static_cast<unsigned long>(EpochRev) / 10);
    // The element line leaves out the decimal point: 0006703 is scanned as 6703 and becomes
    // 0.0006703.
    Eccentricity *= 1.0E-7;
    // Runs on after a match, so a satellite configured in two records is written under both
    // numbers.
    for (int y = 1; y < total; y++) {
      if (strcmp(SatName, sat_rec_array[y].rec_name) == 0) {
        SelectEntry(y);
        OutputData();
        printf("Record Number %2ld = %13s", VelkranNum, SatName);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    printf("Usage: velkran4 <input file>\n");
    return 1;
  }
  if (!(InFile = fopen(argv[1], "r"))) return printf("Cannot open input file\n"), 1;
  if (!(cfgfile = fopen("velkran4.cfg", "r"))) return printf("Cannot open velkran4.cfg\n"), 1;
  if (!(OutFile1 = fopen("keps.dat", "w"))) return printf("Can't write KEPS.DAT file\n"), 1;
  if (!(OutFile2 = fopen("atts.dat", "w"))) return printf("Can't write ATTS.DAT file\n"), 1;
  if (!(OutFile3 = fopen("rxtx.dat", "w"))) return printf("Can't write RXTX.DAT file\n"), 1;
  for (FILE* f : {OutFile1, OutFile2, OutFile3}) {
    fprintf(f, "%s\n", f == OutFile1 ? "2" : f == OutFile2 ? "3" : "4");
    fprintf(f, "%s\n", "101");
  }
  LoadSatTable();
  ConvertElements();
  // Only the input is left to close, as LoadSatTable has already closed cfgfile.
  fclose(InFile);
  for (FILE* f : {OutFile1, OutFile2, OutFile3}) {
    fprintf(f, "%s\n", "100");
    fclose(f);
  }
  printf("The output file KEPS.DAT has been successfully created.\n");
  printf("The output file ATTS.DAT has been successfully created.\n");
  printf("The output file RXTX.DAT has been successfully created.\n");
  return 0;
}
