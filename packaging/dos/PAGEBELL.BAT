@ECHO OFF
REM PAGEBELL.BAT - an event for the BBS to run after the sysop turns the
REM page bell on or off.
REM
REM It writes the notices C:\BBS\TEXT\PAGE.ANS and C:\BBS\TEXT\PAGE.BBS
REM from the status record C:\BBS\STATUS.DAT, and adds any report to
REM C:\BBS\GONGWISE.LOG. Put GONGWISE.COM in C:\BBS and change the names
REM to your BBS's; a notice base name carries no extension.
REM
REM Gongwise never sets an error level, and a successful run prints
REM nothing: an empty log means every run went well.
C:
CD \BBS
GONGWISE C:\BBS\STATUS.DAT C:\BBS\TEXT\PAGE >> C:\BBS\GONGWISE.LOG
