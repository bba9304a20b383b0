#!/usr/bin/env bash
# Makes starting inputs for the targets from the end-to-end cases (tests/golden/*/in), the
# shipped example and a few of our own, into DIR/<target>/ (default fuzz/build/seeds); for
# select_fuzz, downloads of every form.
# merge.sh folds what the fuzzers find into corpus/; this is only where a fresh corpus begins.
#
#   make_seeds.sh [DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/build/seeds}
golden=$here/../tests/golden
rm -rf "$out"
mkdir -p "$out/scan_fuzz" "$out/config_fuzz" "$out/run_fuzz" "$out/format_fuzz" "$out/select_fuzz"

split='@@ELEMENTS@@'
header='VELKRAN4 Configuration File\r\nCopyright Grelmondavistra 1994\r\n'
n=0

# seed TARGET NAME: standard input becomes one input of TARGET.
seed() { cat > "$out/$1/$2"; }

# run_seed NAME FLAGS CFG ELEMENTS: FLAGS is the byte in front (see run_fuzz.cpp).
run_seed() {
  { printf "\\x$2"; cat "$3"; printf '%s' "$split"; cat "$4"; } | seed run_fuzz "$1"
}

lines_of() {
  # Each line of a file, CR and all, as a scanner input of its own.
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    printf '%s' "$line" | seed scan_fuzz "line$n"
  done < "$1"
}

for case_dir in "$golden"/*/; do
  name=$(basename "$case_dir")
  cfg=$case_dir/in/velkran4.cfg
  elements=$case_dir/in/elements.txt
  scratch=
  if [ -x "$case_dir/setup" ] && [ ! -f "$cfg" ]; then
    # Cases that make their configuration in a setup script (it is too big to keep as a file).
    scratch=$(mktemp -d)
    [ -d "$case_dir/in" ] && cp -a "$case_dir/in/." "$scratch/"
    (cd "$scratch" && "$case_dir/setup") >/dev/null 2>&1 || true
    cfg=$scratch/velkran4.cfg
    elements=$scratch/elements.txt
  fi
  if [ -f "$cfg" ] && [ ! -L "$cfg" ]; then
    { printf '\x00'; cat "$cfg"; } | seed config_fuzz "$name"
    lines_of "$cfg"
    if [ -f "$elements" ] && [ ! -L "$elements" ]; then
      run_seed "$name" 00 "$cfg" "$elements"
      lines_of "$elements"
    fi
  fi
  [ -n "$scratch" ] && rm -rf "$scratch"
done

examples=$here/../examples
if [ -f "$examples/velkran4.cfg" ] && [ -f "$examples/elements.txt" ]; then
  { printf '\x00'; cat "$examples/velkran4.cfg"; } | seed config_fuzz example
  run_seed example 00 "$examples/velkran4.cfg" "$examples/elements.txt"
  lines_of "$examples/velkran4.cfg"
  lines_of "$examples/elements.txt"
fi

# Our own: the same good run with its reads and writes in small pieces and with no earlier data
# files, and lines that the scanner must read by its own rules, not the host's.
good=$golden/element_two_records_same_name/in
if [ -d "$good" ]; then
  run_seed pieces_of_1 04 "$good/velkran4.cfg" "$good/elements.txt"
  run_seed pieces_of_79 16 "$good/velkran4.cfg" "$good/elements.txt"
  run_seed no_old_files 02 "$good/velkran4.cfg" "$good/elements.txt"
  { printf '\x03'; cat "$good/velkran4.cfg"; } | seed config_fuzz pieces_of_3
fi
# Byte-order marks read a byte at a time: the configuration's and the element file's, only the
# start of one, and a second mark, which is part of the header line.
marked=$golden/config_byte_order_mark/in
if [ -d "$marked" ]; then
  { printf '\x01'; cat "$marked/velkran4.cfg"; } | seed config_fuzz mark_pieces_of_1
  { printf '\x02\xef\xbb\xbf'; cat "$marked/velkran4.cfg"; } | seed config_fuzz mark_twice
  printf '\x01\xef\xbb' | seed config_fuzz mark_cut_short
  run_seed mark_pieces_of_1 04 "$marked/velkran4.cfg" "$marked/elements.txt"
fi
marked=$golden/element_byte_order_mark/in
[ -d "$marked" ] && run_seed element_mark_pieces_of_2 08 "$marked/velkran4.cfg" "$marked/elements.txt"
# A record with a number and a name to fill in; -1 and 65537 in the 16-bit fields.
record='%s\r\n%s\r\n1\r\n2\r\n3\r\n4\r\n435.5\r\n29.4\r\n-1\r\n65537\r\n1\r\n'
record+='145.85\r\n0\r\n-1\r\n3\r\n1\r\n--\r\n'
{ printf '\x00'; printf "$header"; printf "$record" 7 AO-07; printf "$record" -4294967289 FO-29
  printf "$record" 100 LONGNAMEOF13C; printf "$record" x 'TWO WORDS'; } | seed config_fuzz numbers
{ printf '\x00'; printf "$header"; for k in $(seq 0 100); do printf "$record" "$k" "S$k"; done; } |
  seed config_fuzz warning
{ printf '\x01'; printf "$record" 7 AO-07; printf "$record" 8 AO-07; printf '%s' "$split"
  printf 'AO-07\r\n1 A1234U 74089B   24264.51782528 -.00000030  00000-0 -12345-4 0  9990\r\n'
  printf '2 A1234 101.8000 250.1234 0011919 104.2000 256.0000 12.53637196  2345\r\n'
  printf 'AO-07\r\n1 07530U 74089B   24264.51782528 -.00000030\r\n2 07530 101.8\r\n'; } |
  seed run_fuzz header_added
for line in '1 A0000U 74089B   08264.5 -.00000030  00000-0 -12345-4 0  9990' \
  '2 07530 101.8000 250.1234 0011919 104.2000 256.0000  2.05877426 12345' \
  '0x10' '1e+x' '-4294967295' '4294967296' '1e400' '-1e-400' '  +.5e-3 unit' '.' '-' \
  '2.2250738585072011e-308' '9007199254740993' 'inf' 'nan' $'\t\v\f 42'; do
  n=$((n + 1))
  printf '%s' "$line" | seed scan_fuzz "own$n"
done

# Reals as the data files show them, exact halves among them (435.0625 at three decimals).
for v in 435.0625 264.51782528 64.5 15.72125391 2.05877426 -0.00002182 0.0006703 29.4 1e300 -0 \
  1e-320 9999999999.5 0.000000005 2.5e-9 6703; do
  printf '%s' "$v" | seed format_fuzz "value_$v"
done
printf '\x00\x00\x00\x00\x00\x00\xf8\x7f' | seed format_fuzz nan_bits
printf '\x00\x00\x00\x00\x00\x00\xf0\xff' | seed format_fuzz minus_infinity_bits

# Downloads for select_fuzz, a flag byte in front of each (see select_fuzz.cpp). Its
# velkran4.cfg names AO-07, UO-11, FO-29, AO-40, ISS (twice), RS-44, SO-50, NOAA-19,
# SAUDISAT-1C and HST, and LONGNAME-12C, NOAA-15 and STARLINK-30, which no run matches.
# select_seed NAME FLAGS: standard input is the download.
select_seed() { { printf "\\x$2"; cat; } | seed select_fuzz "$1"; }
# Each element line with its check digit put right in column 69.
check_digits() {
  awk '/^[12] / && length($0) >= 69 {
    s = 0
    for (i = 1; i <= 68; i++) { c = substr($0, i, 1); if (c ~ /[0-9]/) s += c; if (c == "-") s++ }
    $0 = substr($0, 1, 68) (s % 10) substr($0, 70)
  } { print }'
}
ao07_1='1 07530U 74089B   24301.54812734 -.00000027  00000-0  12346-3 0  9930'
ao07_2='2 07530 101.9786 281.4713 0012172 115.3468 244.8944 12.53693416 29529'
iss_1='1 25544U 98067A   24301.77415231  .00021540  00000-0  37918-3 0  9993'
iss_2='2 25544  51.6393 123.8014 0008823  81.2714 278.9012 15.50238756 48094'
if [ -f "$examples/elements.txt" ]; then
  select_seed tle_example 00 < "$examples/elements.txt"
  select_seed tle_example_stdin_pieces_of_1 09 < "$examples/elements.txt"
  select_seed tle_example_pieces_of_79 05 < "$examples/elements.txt"
fi
# As stations download it: names padded to 24 columns, CR LF; Space-Track's "0 " names, blank
# lines, tabs and blanks at the ends, a Ctrl-Z at the end.
printf 'AO-07                   \r\n%s\r\n%s\r\nISS (ZARYA)             \r\n%s\r\n%s\r\n' \
  "$ao07_1" "$ao07_2" "$iss_1" "$iss_2" | select_seed tle_padded_crlf 00
printf '0 AO-07\n%s\n%s\n\n\t0 ISS \t\n\n%s  \n%s\t\n\x1a' "$ao07_1" "$ao07_2" "$iss_1" "$iss_2" |
  select_seed tle_space_track 00
# Alpha-5 numbers (A1234 is 101234, Z9999 the last), the newest of two sets kept, a tie.
check_digits <<'TLE' | select_seed tle_alpha5_newest 02
SAUDISAT-1C
1 A1234U 24001A   24301.50000000  .00000100  00000-0  10000-3 0  9990
2 A1234  97.5000 100.0000 0010000  90.0000 270.0000 15.00000000 12340
NOAA-19
1 Z9999U 24001B   24300.50000000  .00000100  00000-0  10000-3 0  9990
2 Z9999  99.0000 100.0000 0010000  90.0000 270.0000 14.10000000 12340
SAUDISAT-1C
1 A1234U 24001A   24302.50000000  .00000100  00000-0  10000-3 0  9990
2 A1234  97.5000 100.0000 0010000  90.0000 270.0000 15.00000000 12350
NOAA-19
1 Z9999U 24001B   24300.50000000  .00000100  00000-0  10000-3 0  9990
2 Z9999  99.0000 100.0000 0010000  90.0000 271.0000 14.10000000 12340
TLE
# Sets that are dropped: a wrong check digit, 68 columns, two catalogue numbers, a field that
# is no number, a line 1 alone, a line 2 alone; a near miss of a name.
check_digits <<TLE | sed 's/^\(1 20580.*\)[0-9]$/\10/' | select_seed tle_dropped 00
HST
1 20580U 90037B   24301.55318460  .00007345  00000-0  26105-3 0  9992
2 20580  28.4700 110.2463 0002308 312.7564  47.2769 15.25987653 76319
RS-44
1 44909U 19096E   24301.37402816  .00000012  00000-0  20013-4 0  997
2 44909  82.5176 163.0492 0216378 206.8844 152.1147 12.79734580 22259
UO-11
1 14781U 84021B   24301.12045671  .00000941  00000-0  10125-3 0  9954
2 14782  97.6614 259.3582 0009761  37.2146 322.9785 15.10264813 18439
FO-29
1 24278U 96046B   2430x.61308297  .00000046  00000-0  52377-4 0  9969
2 24278  98.5395  56.7021 0350422 134.6118 228.4073 13.53266911 43016
AO-40
1 26609U 00072B   24300.98514772 -.00000113  00000-0  00000-0 0  9990
SO-50
2 27607  64.5550 100.0000 0050000  90.0000 270.0000 14.80000000 12340
ao-07
$ao07_1
$ao07_2
TLE
# OMM CSV as the catalogues serve it, and with its columns in another order, quoted fields (a
# comma, a doubled quote, a line end inside one), CR LF, a blank line and a row cut short.
omm_header='OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,'
omm_header+='ARG_OF_PERICENTER,MEAN_ANOMALY,EPHEMERIS_TYPE,CLASSIFICATION_TYPE,NORAD_CAT_ID,'
omm_header+='ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,MEAN_MOTION_DOT,MEAN_MOTION_DDOT'
select_seed csv 00 <<CSV
$omm_header
AO-07,1974-089B,2024-10-27T13:09:18.202176,12.53693416,.0012172,101.9786,281.4713,115.3468,244.8944,0,U,7530,993,2952,.12346E-3,-.00000027,0
ISS,1998-067A,2024-10-27T18:34:46.759584,15.50238756,.0008823,51.6393,123.8014,81.2714,278.9012,0,U,25544,999,4809,.37918E-3,.00021540,0
SAUDISAT-1C,2024-001A,2024-301T12:00:00Z,15.0,1E-3,97.5,100,90,270,0,U,101234,9999,123456,1.1382E-3,1e-6,-1.2E-12
CSV
sed 's/$/\r/' <<'CSV' | select_seed csv_quoted 00
NORAD_CAT_ID,"OBJECT_NAME",EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,ARG_OF_PERICENTER,MEAN_ANOMALY,REV_AT_EPOCH,BSTAR,MEAN_MOTION_DOT,MEAN_MOTION_DDOT,CENTER_NAME
"25544","ISS",2024-10-27T18:34:46.759584,"15.50238756",.0008823,51.6393,123.8014,81.2714,278.9012,4809,.37918E-3,.00021540,0,"EARTH, ""MOON"""

27607,"SO-50",2024-10-27T23:59:60.000000,14.8,.005,64.555,100,90,270,12340,0,0,0,"a
line end"
44909,RS-44,2024-10-27
CSV
# OMM JSON: an array of objects with numbers as numbers; one object with numbers as strings;
# values nested and of other kinds, to be passed over.
select_seed json_numbers 00 <<'JSON'
[{"OBJECT_NAME":"AO-07","OBJECT_ID":"1974-089B","EPOCH":"2024-10-27T13:09:18.202176","MEAN_MOTION":12.53693416,"ECCENTRICITY":0.0012172,"INCLINATION":101.9786,"RA_OF_ASC_NODE":281.4713,"ARG_OF_PERICENTER":115.3468,"MEAN_ANOMALY":244.8944,"EPHEMERIS_TYPE":0,"CLASSIFICATION_TYPE":"U","NORAD_CAT_ID":7530,"ELEMENT_SET_NO":993,"REV_AT_EPOCH":2952,"BSTAR":0.12346E-3,"MEAN_MOTION_DOT":-0.00000027,"MEAN_MOTION_DDOT":0},
{"OBJECT_NAME":"FO-29","OBJECT_ID":"1996-046B","EPOCH":"2024-10-27T14:42:50.368608","MEAN_MOTION":13.53266911,"ECCENTRICITY":0.0350422,"INCLINATION":98.5395,"RA_OF_ASC_NODE":56.7021,"ARG_OF_PERICENTER":134.6118,"MEAN_ANOMALY":228.4073,"EPHEMERIS_TYPE":0,"CLASSIFICATION_TYPE":"U","NORAD_CAT_ID":24278,"ELEMENT_SET_NO":996,"REV_AT_EPOCH":4301,"BSTAR":0.52377E-4,"MEAN_MOTION_DOT":0.00000046,"MEAN_MOTION_DDOT":0}]
JSON
select_seed json_strings 00 <<'JSON'
{
    "OBJECT_NAME": "ISS",
    "OBJECT_ID": "1998-067A",
    "EPOCH": "2024-10-27T18:34:46.759584",
    "MEAN_MOTION": "15.50238756",
    "ECCENTRICITY": ".0008823",
    "INCLINATION": "51.6393",
    "RA_OF_ASC_NODE": "123.8014",
    "ARG_OF_PERICENTER": "81.2714",
    "MEAN_ANOMALY": "278.9012",
    "EPHEMERIS_TYPE": "0",
    "CLASSIFICATION_TYPE": "U",
    "NORAD_CAT_ID": "25544",
    "ELEMENT_SET_NO": "999",
    "REV_AT_EPOCH": "4809",
    "BSTAR": ".37918E-3",
    "MEAN_MOTION_DOT": ".00021540",
    "MEAN_MOTION_DDOT": "0"
}
JSON
select_seed json_nested 00 <<'JSON'
[ {"OBJECT_NAME": "RS-44", "EPOCH": "2024-301T08:58:35.1328Z", "MEAN_MOTION": 12.7973458e0,
   "ECCENTRICITY": 2.16378E-2, "INCLINATION": 82.5176, "RA_OF_ASC_NODE": 163.0492,
   "ARG_OF_PERICENTER": 206.8844, "MEAN_ANOMALY": 152.1147, "NORAD_CAT_ID": 44909,
   "REV_AT_EPOCH": 2225, "BSTAR": null, "MEAN_MOTION_DOT": 1.2e-7, "MEAN_MOTION_DDOT": false,
   "USER_DEFINED": {"OBJECT_NAME": "HST", "list": [1, "two", [3], {}]},
   "TLE_LINE1": "1 44909U 19096E   24301.37402816  .00000012  00000-0  20013-4 0  9973"},
  {"OBJECT_NAME": "\u0053O-50", "NORAD_CAT_ID": "27607"} ]
JSON
# OMM XML: the samples that python3-sgp4 ships, where it is installed, under a configured name;
# an <ndm> of ours with prefixes, values on lines of their own, CDATA and a character
# reference; one <omm> alone, its name from an entity.
sgp4=/usr/lib/python3/dist-packages/sgp4
if [ -f "$sgp4/sample_omm.xml" ]; then
  sed 's/VANGUARD 1/SO-50/' "$sgp4/sample_omm.xml" | select_seed xml_sgp4_sample 00
fi
if [ -f "$sgp4/sample_omm.csv" ]; then
  sed 's/VANGUARD 1/SO-50/' "$sgp4/sample_omm.csv" | select_seed csv_sgp4_sample 00
fi
select_seed xml_ndm 00 <<'XML'

<?xml version="1.0" encoding="UTF-8"?>
<ndm:ndm xmlns:ndm="urn:ccsds:ndm">
 <ndm:omm id="CCSDS_OMM_VERS" version="2.0">
  <ndm:header><ndm:CREATION_DATE>2024-10-28T00:00:00</ndm:CREATION_DATE></ndm:header>
  <ndm:body><ndm:segment>
   <ndm:metadata><ndm:OBJECT_NAME>
     UO-11
   </ndm:OBJECT_NAME><ndm:OBJECT_ID>1984-021B</ndm:OBJECT_ID></ndm:metadata>
   <ndm:data>
    <ndm:meanElements>
     <ndm:EPOCH>2024-10-27T02:53:27.459744</ndm:EPOCH>
     <ndm:MEAN_MOTION>15.10264813</ndm:MEAN_MOTION>
     <ndm:ECCENTRICITY>.0009761</ndm:ECCENTRICITY>
     <ndm:INCLINATION>97.6614</ndm:INCLINATION>
     <ndm:RA_OF_ASC_NODE>259.3582</ndm:RA_OF_ASC_NODE>
     <ndm:ARG_OF_PERICENTER>37.2146</ndm:ARG_OF_PERICENTER>
     <ndm:MEAN_ANOMALY><![CDATA[322.9785]]></ndm:MEAN_ANOMALY>
    </ndm:meanElements>
    <ndm:tleParameters>
     <ndm:NORAD_CAT_ID>14781</ndm:NORAD_CAT_ID><ndm:ELEMENT_SET_NO>995</ndm:ELEMENT_SET_NO>
     <ndm:REV_AT_EPOCH>1843</ndm:REV_AT_EPOCH><ndm:BSTAR>.10125E-3</ndm:BSTAR>
     <ndm:MEAN_MOTION_DOT>&#x2E;00000941</ndm:MEAN_MOTION_DOT>
     <ndm:MEAN_MOTION_DDOT>0</ndm:MEAN_MOTION_DDOT>
    </ndm:tleParameters>
   </ndm:data>
  </ndm:segment></ndm:body>
 </ndm:omm>
 <ndm:omm><ndm:OBJECT_NAME>AO-40</ndm:OBJECT_NAME><ndm:EPOCH>1957-001T00:00:00</ndm:EPOCH></ndm:omm>
</ndm:ndm>
XML
select_seed xml_one_omm 00 <<'XML'
<?xml version="1.0"?>
<!DOCTYPE omm [ <!ENTITY name "AO-07"> ]>
<omm><body><segment><metadata><OBJECT_NAME>&name;</OBJECT_NAME></metadata><data><meanElements><EPOCH>2024-10-27T13:09:18.202176</EPOCH><MEAN_MOTION>12.53693416</MEAN_MOTION><ECCENTRICITY>.0012172</ECCENTRICITY><INCLINATION>101.9786</INCLINATION><RA_OF_ASC_NODE>281.4713</RA_OF_ASC_NODE><ARG_OF_PERICENTER>115.3468</ARG_OF_PERICENTER><MEAN_ANOMALY>244.8944</MEAN_ANOMALY></meanElements><tleParameters><NORAD_CAT_ID>7530</NORAD_CAT_ID><REV_AT_EPOCH>2952</REV_AT_EPOCH><BSTAR>.12346E-3</BSTAR><MEAN_MOTION_DOT>-.00000027</MEAN_MOTION_DOT><MEAN_MOTION_DDOT>0</MEAN_MOTION_DDOT></tleParameters></data></segment></body></omm>
XML
# OMM KVN: two messages, units in brackets, comments, a second name that opens a message.
select_seed kvn 00 <<'KVN'
CCSDS_OMM_VERS = 2.0
COMMENT from a two-line set
CREATION_DATE = 2024-10-28T00:00:00
ORIGINATOR = 18 SPCS
OBJECT_NAME         = AO-07
OBJECT_ID           = 1974-089B
EPOCH               = 2024-10-27T13:09:18.202176
MEAN_MOTION         = 12.53693416 [rev/day]
ECCENTRICITY        = .0012172
INCLINATION         = 101.9786 [deg]
RA_OF_ASC_NODE      = 281.4713 [deg]
ARG_OF_PERICENTER   = 115.3468 [deg]
MEAN_ANOMALY        = 244.8944 [deg]
EPHEMERIS_TYPE      = 0
CLASSIFICATION_TYPE = U
NORAD_CAT_ID        = 7530
ELEMENT_SET_NO      = 993
REV_AT_EPOCH        = 2952
BSTAR               = .12346E-3 [1/ER]
MEAN_MOTION_DOT     = -.00000027 [rev/day**2]
MEAN_MOTION_DDOT    = 0 [rev/day**3]

CCSDS_OMM_VERS = 2.0
OBJECT_NAME = ISS
EPOCH = 2024-10-27T18:34:46.759584
MEAN_MOTION = 15.50238756
ECCENTRICITY = .0008823
INCLINATION = 51.6393
RA_OF_ASC_NODE = 123.8014
ARG_OF_PERICENTER = 81.2714
MEAN_ANOMALY = 278.9012
NORAD_CAT_ID = 25544
REV_AT_EPOCH = 4809
BSTAR = .37918E-3
MEAN_MOTION_DOT = .00021540
MEAN_MOTION_DDOT = 0
OBJECT_NAME = HST
KVN
# Values at the edges of their columns: a mantissa that rounds into a sixth digit, an epoch
# that rounds into the next year (and past 2056), exact halves, the smallest exponent; an XML
# value over 256 characters, and elements nested past 64.
edges='OBJECT_NAME,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,ARG_OF_PERICENTER,'
edges+='MEAN_ANOMALY,NORAD_CAT_ID,REV_AT_EPOCH,BSTAR,MEAN_MOTION_DOT,MEAN_MOTION_DDOT,ELEMENT_SET_NO'
select_seed csv_column_edges 00 <<CSV
$edges
AO-07,2024-12-31T23:59:59.9999,15,.5,1,2,3,4,7530,1,0.999996,-.000000005,9.999994e8,99999
ISS,2024-12-31T23:59:60,15,.5,1,2,3,4,339999,99999999,9.99994e8,0,0
HST,2056-12-31T23:59:59.9999,15,.5,1,2,3,4,7530,1,0,0,0
UO-11,2056-12-31T23:59:59.99956,99.999999995,.99999995,999.99995,0,360,1e2,0,1e5,-1e-99,0,0
FO-29,1957-001T00:00:00.000432,99.999999994,.99999994,999.99994,0,360,1e2,0,1e5,-1e-99,-.000000015,-0.0000049999e-4,1.5e3
CSV
{ printf '<ndm><omm><OBJECT_NAME>ISS</OBJECT_NAME><EPOCH>%0300d</EPOCH></omm><omm>' 7
  for k in $(seq 70); do printf '<a>'; done; printf '</omm></ndm>\n'; } | select_seed xml_long_and_deep 00
# keps.dat beside the download (flag bit 6), five bytes choosing the epochs of its sets of
# AO-07, UO-11, ISS, SAUDISAT-1C and HST (see select_fuzz.cpp's MovedLine1): a tie, newer and
# older than the download's, now, after now, a year back; and a download that gives none.
{ printf '\x01\x03\x05\x07\x06'
  printf 'AO-07\n%s\n%s\nISS (ZARYA)\n%s\n%s\n' "$ao07_1" "$ao07_2" "$iss_1" "$iss_2"; } |
  select_seed keps_beside_tle 40
{ printf '\x02\x04\x01\x03\x05'; tail -c +2 "$out/select_fuzz/csv"; } |
  select_seed keps_beside_csv 40
{ printf '\x01\x01\x01\x01\x01'; printf 'No GP data found\n'; } | select_seed keps_beside_no_data 40
# Downloads that are none: empty, blanks, an HTML page, a server's replies, a 2LE file, a JSON
# array cut short behind a byte-order mark, an XML document of another root.
printf '' | select_seed empty 00
printf ' \r\n\t\n\n' | select_seed blanks 00
printf '<!DOCTYPE html>\n<html><body>502 Bad Gateway</body></html>\n' | select_seed html 00
printf 'No GP data found\n' | select_seed no_gp_data 00
printf 'GP data has not updated since your last successful download\n' | select_seed not_updated 00
printf '%s\n%s\n%s\n%s\n' "$ao07_1" "$ao07_2" "$iss_1" "$iss_2" | select_seed two_line 00
printf '\xef\xbb\xbf[{"OBJECT_NAME": "ISS", "EPOCH": ' | select_seed json_cut 00
printf '<?xml version="1.0"?>\n<gpx><omm/></gpx>\n' | select_seed xml_other_root 00
# Stretched (flag bit 4): a name line, a CSV row, a JSON value and a run of blanks on either
# side of 64 KiB.
printf '@@LONG@@\x7fA\n%s\n%s\nISS\n%s\n%s\n' "$ao07_1" "$ao07_2" "$iss_1" "$iss_2" |
  select_seed long_name_line 10
printf '%s\nISS,@@LONG@@\x80x\nAO-07,1974-089B\n' "$omm_header" | select_seed long_csv_row 10
printf '[{"OBJECT_NAME": "@@LONG@@\x80I", "EPOCH": "2024"},@@LONG@@\x7f {}]' |
  select_seed long_json_value 10

# xml_fuzz starts from select_fuzz's XML downloads: the same flag byte, then the download.
mkdir -p "$out/xml_fuzz"
for f in "$out"/select_fuzz/*; do
  [ "$(tail -c +2 "$f" | head -c 1)" = "<" ] && cp "$f" "$out/xml_fuzz/"
done

# Identical inputs are worth one.
for target in scan_fuzz config_fuzz run_fuzz format_fuzz select_fuzz xml_fuzz; do
  (cd "$out/$target" && md5sum -- * | sort | awk 'seen[$1]++ { print $2 }' | xargs -r rm --)
done
for target in scan_fuzz config_fuzz run_fuzz format_fuzz select_fuzz xml_fuzz; do
  echo "$target: $(ls "$out/$target" | wc -l) seeds"
done
