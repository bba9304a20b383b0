@echo off
rem The station's day: the day's download, the element file of the station's satellites taken
rem out of it, and the data files converted from that. Where a step stops, gp.csv, elements.txt
rem and the data files are kept as the last good day left them. The status is the run's, or 1
rem where a step before it stops.
rem
rem Copy it into the station folder, and have the Task Scheduler run it daily at a minute other
rem than 0 and 30, when providers are busiest: 5:17, say. It downloads whenever it runs, since
rem cmd cannot tell a file's age in hours: run it by hand no more than once in 2 hours.
rem
rem   VELKRAN4_STATION  the station folder, which holds velkran4.cfg (default: C:\Station)
rem   VELKRAN4_URL      the day's download (default: CelesTrak's amateur group, as CSV)
setlocal
if not defined VELKRAN4_STATION set "VELKRAN4_STATION=C:\Station"
if not defined VELKRAN4_URL set "VELKRAN4_URL=https://celestrak.org/NORAD/elements/gp.php?GROUP=amateur&FORMAT=csv"
cd /d "%VELKRAN4_STATION%"
if errorlevel 1 exit /b 1
curl.exe -fsS --compressed -o gp.csv.part "%VELKRAN4_URL%"
if errorlevel 1 goto kept
velkran4 --select gp.csv.part > elements.txt.part
if errorlevel 1 goto kept
move /y gp.csv.part gp.csv > nul
move /y elements.txt.part elements.txt > nul
if errorlevel 1 exit /b 1
velkran4 elements.txt
exit /b %errorlevel%

:kept
del gp.csv.part elements.txt.part 2> nul
echo daily.bat: gp.csv, elements.txt and the data files are kept 1>&2
exit /b 1
