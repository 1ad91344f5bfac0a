@ECHO OFF
REM PAGEBELL.BAT - an event for the BBS to run after the sysop turns the
REM page bell on or off.
REM
REM It writes the notices C:\BBS\TEXT\PAGE.ANS and C:\BBS\TEXT\PAGE.BBS
REM from the status record C:\BBS\STATUS.DAT, and adds any report to
REM C:\BBS\GONGWISE.LOG. Change the names to your BBS's; a notice base
REM name carries no extension.
REM
REM Where GONGWISE.COM is: from the DOS archive, copy it to C:\BBS, where
REM this file runs it. The FreeDOS package puts it in %DOSDIR%\BIN (such
REM as C:\FDOS\BIN), which is on the path, so this file finds it as it
REM stands.
REM
REM Gongwise never sets an error level, and a successful run prints
REM nothing: an empty log means every run went well.
C:
CD \BBS
GONGWISE C:\BBS\STATUS.DAT C:\BBS\TEXT\PAGE >> C:\BBS\GONGWISE.LOG
